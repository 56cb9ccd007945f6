#pragma once
// Figures of a process's first moments, taken in processes of their own: the
// benchmark program starts itself with a filter naming one row and an
// environment variable naming the file the row writes its figures to
// ("name value" lines); the parent reads them back. Beside them, spinning
// threads that keep every processor busy while the processes run (a loaded
// machine: a build, another host's work).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel::bench {

using CFigureMap = std::map<std::string, double>;

// Runs this program again with `--benchmark_filter=<filter>` and `env`
// (name, value) added to its environment; the figures
// it wrote to the file named by `outEnv`, empty when it failed. Its output
// (the benchmark library's tables and context) is dropped.
inline CFigureMap runFreshProcess(const char* filter, const char* outEnv, const std::string& outPath,
                                  const std::vector<std::pair<std::string, std::string>>& env)
{
    std::remove(outPath.c_str());
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e)
        entries.emplace_back(*e);
    entries.push_back(std::string(outEnv) + "=" + outPath);
    for (const auto& [name, value] : env)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filterArg = std::string("--benchmark_filter=") + filter;
    char* argv[] = {exe.data(), filterArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    CFigureMap figures;
    std::ifstream in(outPath);
    std::string name;
    double value = 0.0;
    while (in >> name >> value)
        figures[name] = value;
    return figures;
}

// Writes the figures where the parent's `outEnv` names.
inline bool writeFigures(const char* outEnv, const CFigureMap& figures)
{
    const char* path = std::getenv(outEnv);
    if (path == nullptr)
        return false;
    std::ofstream out(path);
    for (const auto& [name, value] : figures)
        out << name << ' ' << value << '\n';
    return bool(out);
}

// One spinning thread per processor, from construction until destruction.
class CBusyProcessors {
public:
    CBusyProcessors()
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < (count > 0 ? count : 1); ++i)
            threads_.emplace_back([this] {
                unsigned x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 1103515245u + 12345u;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
    }
    ~CBusyProcessors()
    {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& t : threads_)
            t.join();
    }
    CBusyProcessors(const CBusyProcessors&) = delete;
    CBusyProcessors& operator=(const CBusyProcessors&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> sink_{0};
    std::vector<std::thread> threads_;
};

} // namespace zel::bench
