/*
 * Reruns the current test in a fresh process of the same program and turns its ending into this
 * test's result. The rerun spawns the program with a filtered environment and a one-test filter,
 * collects both output streams in a temporary file, waits, and then judges exit status and text
 * together. An environment variable marks the child, so that it runs the rows itself instead of
 * spawning again.
 */
#include "support/ChildRun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zel::test {

namespace {

// Set in the environment of a test's own process.
constexpr char kOwnProcessVariable[] = "ZEL_TEST_OWN_PROCESS_CHILD";

// GoogleTest's output files, shards and filter stay the parent's: the child
// runs one test, whichever shard this is.
bool inheritableByOwnProcess(const char* entry)
{
    // Matching is by prefix, and the trailing "=" keeps longer variable names from matching. The
    // marker is dropped too, so the copy added for the child is the only one.
    static const char* const dropped[] = {
        "GTEST_OUTPUT=", "XML_OUTPUT_FILE=", "GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_STATUS_FILE=",
        "GTEST_FILTER=", kOwnProcessVariable};
    for (const char* name : dropped)
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return false;
    return true;
}

} // namespace

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string childSkipReason(const std::string& output, const std::string& fallback)
{
    const size_t at = output.find("zel-skipped: ");
    if (at == std::string::npos)
        return fallback;
    // The 13 skips the marker with its own colon, so the next ": " is the one after the test name:
    // "zel-skipped: A.B: no device" gives "no device". A line without that separator gives an
    // empty reason, not the fallback.
    const size_t start = output.find(": ", at + 13);
    const size_t end = output.find('\n', at);
    return start == std::string::npos || start > end ? std::string() : output.substr(start + 2, end - start - 2);
}

std::string currentTestFilter()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

std::string testProgramPath()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        ADD_FAILURE() << "the test program's path cannot be read (error " << errno << ")";
        return std::string();
    }
    // readlink writes no terminating null, so the length has to come from its result.
    return std::string(exe, size_t(n));
}

std::vector<std::string> childEnvironment(bool (*inheritable)(const char*), const std::vector<std::string>& added)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (inheritable(*e))
            environment.emplace_back(*e);
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

std::vector<char*> execArray(std::vector<std::string>& texts)
{
    // The pointers stay valid only while the strings are neither changed nor moved, so the caller
    // keeps `texts` alive and untouched until the spawn.
    std::vector<char*> array;
    for (std::string& text : texts)
        array.push_back(text.data());
    array.push_back(nullptr);
    return array;
}

std::string childEnding(int status)
{
    return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

void takeChildOutcome(int status, const std::string& output, const std::string& filter, const std::string& how,
                      CChildRun& run)
{
    // A child ended by a signal gets -1, which matches neither the skip code nor success. Exit
    // code 0 alone is not enough either: a filter that selects no test also exits with 0, hence
    // the search for one passed test.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kSkippedExitCode) {
        run.skipped = true;
        run.skipReason = childSkipReason(output, "the child process (" + how + ") skipped the test");
    } else if (code != 0 || output.find("[  PASSED  ] 1 test.") == std::string::npos) {
        ADD_FAILURE() << "the test " << how << " (" << filter << ", " << childEnding(status) << "):\n" << output;
    }
}

CChildRun rerunInOwnProcess()
{
    CChildRun run;
    if (std::getenv(kOwnProcessVariable) != nullptr || ::testing::UnitTest::GetInstance()->test_to_run_count() == 1)
        return run;
    // Set before the steps that can fail, so that after a failed start the caller returns instead
    // of running its rows in this process.
    run.ran = true;
    std::string program = testProgramPath();
    if (program.empty())
        return run;
    char outputPath[] = "/tmp/zel-own-process-XXXXXX";
    const int output = ::mkstemp(outputPath);
    if (output < 0) {
        ADD_FAILURE() << "no file for the child's output (error " << errno << ")";
        return run;
    }
    std::vector<std::string> environment =
        childEnvironment(inheritableByOwnProcess, {std::string(kOwnProcessVariable) + "=1"});
    const std::vector<char*> envp = execArray(environment);
    // Colour codes would split the "[  PASSED  ] 1 test." text that the outcome check searches
    // for.
    std::vector<std::string> arguments = {program, currentTestFilter(), "--gtest_color=no"};
    const std::vector<char*> argv = execArray(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one open file and its offset, so their output interleaves instead of
    // overwriting.
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        ADD_FAILURE() << "no child process for the test (error " << spawned << ")";
    } else {
        int status = 0;
        // A signal arriving here can interrupt the wait, which is then simply repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        takeChildOutcome(status, readWholeFile(outputPath), arguments[1], "in a process of its own", run);
    }
    ::unlink(outputPath);
    return run;
}

} // namespace zel::test
