/*
 * Checks CPlatform's answers on bundles, folders, processors and alerts against fixed values or
 * against what the system reports. The bundle tests go from plain path strings to a real module
 * loaded with dlopen, which reports its paths through buffers. The folder test changes the process
 * environment and the affinity test pins its own thread. Both put the old state back, the first
 * through EnvGuard's destructor and the second by hand, so that later tests find it unchanged.
 */
#include "Platform/CPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace zel {
namespace {

TEST(PlatformBundle, BundleOfModuleFindsTheVst3Folder)
{
    // The first four rows lose their last three path parts:
    // "/a/b/Eq.vst3/Contents/x86_64-linux/Eq.so" gives "/a/b/Eq.vst3". The rejected bundle-like
    // rows each break one part of the layout: the suffix, the name before it, "Contents", "-linux"
    // or the architecture before it.
    struct Case {
        const char* module;
        const char* bundle;
    } cases[] = {
        {"/a/b/Eq.vst3/Contents/x86_64-linux/Eq.so", "/a/b/Eq.vst3"},
        {"/Eq.vst3/Contents/x86_64-linux/Eq.so", "/Eq.vst3"},
        {"/a/Eq.vst3/Contents/aarch64-linux/Eq.so", "/a/Eq.vst3"},
        {"rel/Eq.vst3/Contents/x86_64-linux/Eq.so", "rel/Eq.vst3"},
        // not the bundle layout: the module stands for itself
        {"/a/Eq/Contents/x86_64-linux/Eq.so", "/a/Eq/Contents/x86_64-linux/Eq.so"},
        {"/a/.vst3/Contents/x86_64-linux/Eq.so", "/a/.vst3/Contents/x86_64-linux/Eq.so"},
        {"/a/Eq.vst3/Resources/x86_64-linux/Eq.so", "/a/Eq.vst3/Resources/x86_64-linux/Eq.so"},
        {"/a/Eq.vst3/Contents/x86_64-win/Eq.so", "/a/Eq.vst3/Contents/x86_64-win/Eq.so"},
        {"/a/Eq.vst3/Contents/-linux/Eq.so", "/a/Eq.vst3/Contents/-linux/Eq.so"},
        {"/usr/lib/libeq.so", "/usr/lib/libeq.so"},
        {"Eq.so", "Eq.so"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPlatform::bundleOfModule(c.module), c.bundle) << c.module;
}

TEST(PlatformBundle, ModuleFileOfTheProgramIsItsAbsolutePath)
{
    char exe[4096];
    // readlink writes no terminating zero, so one byte of the buffer is held back for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string file = CPlatform::moduleFile(reinterpret_cast<const void*>(&CPlatform::moduleFile));
    EXPECT_EQ(file, exe);
    EXPECT_EQ(CPlatform::moduleFile(nullptr), "");
}

TEST(PlatformBundle, ProbeModuleInABundleReportsItsPaths)
{
    void* module = ::dlopen(ZEL_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using Probe = void (*)(char*, char*, size_t);
    auto probe = reinterpret_cast<Probe>(::dlsym(module, "zelProbeBundlePaths"));
    ASSERT_NE(probe, nullptr);
    char appPath[4096], appFolder[4096];
    probe(appPath, appFolder, sizeof appPath);
    std::string expectedPath = ZEL_PROBE_MODULE;
    expectedPath.resize(expectedPath.size() - std::string("/Contents/x86_64-linux/ZelProbe.so").size());
    EXPECT_EQ(std::string(appPath), expectedPath);
    // The folder keeps its trailing slash: for "/a/Eq.vst3" rfind gives 2, and the first 3
    // characters are "/a/".
    EXPECT_EQ(std::string(appFolder), expectedPath.substr(0, expectedPath.rfind('/') + 1));
    // The module stays loaded: its pooled memory is released only by the
    // plug-in's own exit handlers, which this probe does not have.
}

// Sets or clears environment variables for one test and restores them.
class EnvGuard {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The old value is copied before the change, since setenv may invalidate getenv's pointer;
        // nullopt keeps "was unset" apart from "was empty".
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        // Undone newest first, so a name set twice ends with the value it had before the first
        // set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PlatformFolders, PreferencesFolderFollowsXdgThenHome)
{
    {
        // One guard per block: its variables are restored before the next block sets its own.
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", "/tmp/cfg");
        env.set("HOME", "/home/x");
        EXPECT_EQ(CPlatform::preferencesFolder(), "/tmp/cfg/");
    }
    {
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", "relative/cfg"); // not absolute: ignored
        env.set("HOME", "/home/x/");
        EXPECT_EQ(CPlatform::preferencesFolder(), "/home/x/.config/");
    }
    {
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", "");
        env.set("HOME", "/home/y");
        EXPECT_EQ(CPlatform::preferencesFolder(), "/home/y/.config/");
    }
    {
        // Neither variable: the password database's home.
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", nullptr);
        env.set("HOME", nullptr);
        std::string folder = CPlatform::preferencesFolder();
        // An empty answer is accepted, as the result depends on the account the test runs under.
        if (!folder.empty()) {
            EXPECT_EQ(folder.front(), '/');
            EXPECT_TRUE(folder.ends_with("/.config/")) << folder;
        }
    }
    EXPECT_EQ(CPlatform::localPreferencesFolder(), "/etc/xdg/");
}

TEST(PlatformMisc, ProcessorCountAndAlertAnswer)
{
    EXPECT_EQ(CPlatform::onlineProcessorCount(), uint32_t(::sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_TRUE(CPlatform::showAlert("Title", "Text", "OK", "Cancel"));
}

TEST(PlatformMisc, TheUsableProcessorsFollowTheThreadsAffinity)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(CPlatform::usableProcessorCount(), uint32_t(CPU_COUNT(&all)));
    int first = 0;
    // Ends without a bound check because a thread's affinity mask holds at least one processor.
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    // Kept in a variable so that the full mask is back before the comparison; threads started
    // later would inherit the pinning.
    const uint32_t pinned = CPlatform::usableProcessorCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(pinned, 1u);
}

} // namespace
} // namespace zel
