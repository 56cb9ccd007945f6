#pragma once
// A benchmark that measures in a process of its own: this program started
// again on one benchmark, which writes its figures to a file.

#include "BenchProductEditor.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::bench {

// Runs the benchmark `name` of this program in a process of its own (the
// environment as it is, its standard output dropped) and returns the
// figures it wrote to the file `figures`, one "name value" a line; fails
// with `what` when the process fails.
inline std::map<std::string, double> childFigures(const std::string& name, const std::string& figures,
                                                  const char* what)
{
    std::remove(figures.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char exe[] = "/proc/self/exe";
    std::string filter = "--benchmark_filter=^" + name;
    char* argv[] = {exe, filter.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(what);
    std::map<std::string, double> read;
    std::ifstream in(figures);
    std::string figure;
    double value = 0.0;
    while (in >> figure >> value)
        read[figure] = value;
    return read;
}

} // namespace zel::bench
