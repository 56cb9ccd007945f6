/*
 * Starts a private dbus-daemon the first time a test asks for the bus and hands out its address.
 * The start writes a configuration into a new folder under /tmp, spawns the daemon with its
 * standard output on a pipe, and reads the address from that pipe. The process id and the folder
 * are recorded as they come into being, so the destructor can undo a start that stopped halfway as
 * well as a complete one.
 */
#include "support/portal/CTestBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel::test {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

std::string findDaemon()
{
    for (const char* candidate : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

} // namespace

CTestBus* CTestBus::shared(std::string& whyNot)
{
    // The outcome of the first call is kept: after a failure, later calls return null with the
    // same reason and do not try again.
    static std::unique_ptr<CTestBus> bus;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        bus.reset(new CTestBus());
        if (!bus->start(failure))
            bus.reset();
    }
    whyNot = failure;
    return bus.get();
}

bool CTestBus::start(std::string& whyNot)
{
    const std::string daemon = findDaemon();
    if (daemon.empty()) {
        whyNot = "dbus-daemon is not installed (Debian package dbus-daemon)";
        return false;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/zel-bus-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        whyNot = "no temporary folder for the bus";
        return false;
    }
    folder_ = pattern;
    const std::string config = folder_ + "/bus.conf";
    {
        // The inner scope closes the stream, so the whole configuration is on disk before the
        // daemon reads it.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << folder_
            << "/bus</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

    int out[2];
    // Close-on-exec keeps both pipe ends out of the daemon; the copy made as descriptor 1 does not
    // carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        whyNot = "no pipe for the bus address";
        return false;
    }
    const std::string configArg = "--config-file=" + config;
    const char* argv[] = {daemon.c_str(), configArg.c_str(), "--nofork", "--print-address=1", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // It warns when it may not raise its descriptor limit.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int status = ::posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (status != 0) {
        ::close(out[0]);
        // Keeps the destructor from signalling a process that was never started.
        pid_ = -1;
        whyNot = "dbus-daemon could not be started";
        return false;
    }
    // The daemon prints its address once it listens.
    std::string line;
    char c;
    struct pollfd p {
        out[0], POLLIN, 0
    };
    // Stops at the newline, at end of file when the daemon exits, or after 10 s without a byte.
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out[0]);
    if (line.empty()) {
        whyNot = "dbus-daemon printed no address";
        return false;
    }
    address_ = line;
    return true;
}

std::string CTestBus::makeFolder(const char* name)
{
    // One counter serves all names: "a" and then "b" give a1 and b2.
    const std::string path = folder_ + "/" + name + std::to_string(++folders_);
    ::mkdir(path.c_str(), 0700);
    return path;
}

CTestBus::~CTestBus()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        // Reaps the daemon before its folder is deleted; a signal only restarts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    // Depth-first order empties each folder before remove() gets it, and symbolic links are not
    // followed.
    if (!folder_.empty())
        ::nftw(folder_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace zel::test
