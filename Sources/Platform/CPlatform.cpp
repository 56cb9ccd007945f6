/*
 * Answers the framework's questions about its surroundings from the link map, the environment, the
 * password database and the scheduler. The functions keep no state between calls, so each answer
 * reflects the system at the moment of asking. Path lookups report failure as an empty string
 * rather than an error, and the processor counts fall back to 1. A module path from moduleFile can
 * be passed to bundleOfModule, which works on the text alone and never touches the disk.
 */
#include "Platform/CPlatform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace zel {

namespace {

std::string currentFolder()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return std::string();
    return buffer;
}

std::string executableFile()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned count.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string passwordHome()
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes then serve instead.
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::string();
    // pw_dir points into the local buffer, so it is copied into the returned string before the
    // buffer goes.
    return found->pw_dir;
}

std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// Debug builds show notices on standard error; there is no dialog.
void writeNotice(std::string_view title, std::string_view text)
{
#if defined(ZEL_DEBUG)
    // A string_view need not end in a zero, so the precision bounds what is printed.
    std::fprintf(stderr, "[%.*s] %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
#else
    (void)title;
    (void)text;
#endif
}

} // namespace

std::string CPlatform::moduleFile(const void* address)
{
    Dl_info info{};
    struct link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
        return std::string();
    // The main program has no name of its own in the link map (dladdr would
    // give the name it was started with, which need not be a path).
    std::string file = map->l_name != nullptr && map->l_name[0] != 0 ? map->l_name : executableFile();
    if (!file.empty() && file.front() != '/') {
        std::string cwd = currentFolder();
        if (cwd.empty())
            return std::string();
        // With the current folder /opt, "./a/b.so" becomes "/opt/a/b.so"; a leading "../" is kept
        // as it is.
        while (file.starts_with("./"))
            file.erase(0, 2);
        file = withSlash(cwd) + file;
    }
    return file;
}

std::string CPlatform::bundleOfModule(std::string_view moduleFile)
{
    // <folders>/<name>.vst3 / Contents / <arch>-linux / <name>.so
    auto lastSlashBefore = [&](size_t end) {
        // Finds the last slash strictly before `end`. A missing slash gives npos, which passes
        // through the next calls, so one check after the third is enough.
        return end == 0 || end == std::string_view::npos ? std::string_view::npos : moduleFile.rfind('/', end - 1);
    };
    size_t archSlash = lastSlashBefore(moduleFile.size());
    size_t contentsSlash = lastSlashBefore(archSlash);
    size_t bundleSlash = lastSlashBefore(contentsSlash);
    if (bundleSlash == std::string_view::npos)
        return std::string(moduleFile);
    std::string_view arch = moduleFile.substr(contentsSlash + 1, archSlash - contentsSlash - 1);
    std::string_view contents = moduleFile.substr(bundleSlash + 1, contentsSlash - bundleSlash - 1);
    size_t nameStart = moduleFile.rfind('/', bundleSlash == 0 ? 0 : bundleSlash - 1);
    // A bundle slash at position 0 leaves the name empty, which fails the suffix test below.
    nameStart = nameStart == std::string_view::npos || bundleSlash == 0 ? 0 : nameStart + 1;
    std::string_view bundleName = moduleFile.substr(nameStart, bundleSlash - nameStart);
    constexpr std::string_view kLinux = "-linux", kVst3 = ".vst3";
    // For "/p/A.vst3/Contents/x86_64-linux/A.so" the parts are "A.vst3", "Contents" and
    // "x86_64-linux", and the result is "/p/A.vst3". The size tests refuse a bare ".vst3" or
    // "-linux".
    bool inBundle = contents == "Contents" && arch.size() > kLinux.size() && arch.ends_with(kLinux) &&
        bundleName.size() > kVst3.size() && bundleName.ends_with(kVst3);
    return std::string(inBundle ? moduleFile.substr(0, bundleSlash) : moduleFile);
}

std::string CPlatform::preferencesFolder()
{
    // Relative values of XDG_CONFIG_HOME are invalid by its definition and ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return withSlash(config);
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset.
    std::string base = home != nullptr && home[0] != 0 ? std::string(home) : passwordHome();
    if (base.empty())
        return std::string();
    return withSlash(base) + ".config/";
}

std::string CPlatform::localPreferencesFolder()
{
    return "/etc/xdg/";
}

void CPlatform::showNotice(std::string_view title, std::string_view text, uint32_t)
{
    writeNotice(title, text);
}

bool CPlatform::showAlert(std::string_view title, std::string_view text, std::string_view, std::string_view)
{
    writeNotice(title, text);
    return true;
}

uint32_t CPlatform::onlineProcessorCount()
{
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? uint32_t(n) : 1u;
}

uint32_t CPlatform::usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread. The call can fail where the kernel's mask is larger than
    // cpu_set_t, and the online count then stands in.
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return onlineProcessorCount();
    const int n = CPU_COUNT(&set);
    return n > 0 ? uint32_t(n) : 1u;
}

} // namespace zel
