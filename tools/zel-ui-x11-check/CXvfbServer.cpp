#include "CXvfbServer.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel::x11check {

CXvfbServer::CXvfbServer()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    // The server keeps none of our descriptors but the announcing pipe (as
    // descriptor 3): a pipe it held would outlive us in a waiting parent.
    const char* argv[] = {"Xvfb",       "-displayfd", "3", "-screen",  "0",
                          "640x480x24", "-nolisten",  "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    int status = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (status != 0) {
        pid_ = 0;
        ::close(pipeFds[0]);
        return;
    }
    // The display number, one line, once the server listens.
    std::string number;
    char c = 0;
    while (number.size() < 16 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    ::close(pipeFds[0]);
    if (number.empty()) {
        kill();
        return;
    }
    display_ = ":" + number;
}

CXvfbServer::~CXvfbServer()
{
    kill();
}

void CXvfbServer::terminate()
{
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
}

void CXvfbServer::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

} // namespace zel::x11check
