#pragma once
// Tests that run once more in a child process of the test program: the
// outcome of such a run, and `rerunInOwnProcess` for a test that needs a
// process in which nothing ran before it (process-wide state that only the
// first use sets up). When the test is the only one this process runs, or
// in the child, the rows run in the process itself; otherwise the program
// runs anew with the test selected by its full name, and the child's
// failures (with its output) or its skip become the test's.
//
//     TEST_F(Suite, Row)
//     {
//         ZEL_RUN_IN_OWN_PROCESS();
//         ... rows that need a fresh process ...
//     }

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {

struct CChildRun {
    // The test ran in a child: the caller's rows are done.
    bool ran = false;
    bool skipped = false;
    std::string skipReason;
};

// What TestMain answers when every test it ran was skipped.
inline constexpr int kSkippedExitCode = 77;

// The whole of a file, empty when it cannot be read.
std::string readWholeFile(const std::string& path);
// The reason of a child's skip as TestMain prints it ("zel-skipped:
// Suite.Test: reason"); `fallback` when there is none.
std::string childSkipReason(const std::string& output, const std::string& fallback);
// The current test's --gtest_filter argument, naming it alone.
std::string currentTestFilter();
// The test program's path; empty, with a failure, when it cannot be read.
std::string testProgramPath();
// A child's environment: the entries of this process's that `inheritable`
// keeps, then `added`.
std::vector<std::string> childEnvironment(bool (*inheritable)(const char*), const std::vector<std::string>& added);
// The texts as the null-ended array exec takes (pointing into `texts`).
std::vector<char*> execArray(std::vector<std::string>& texts);
// Takes the outcome of a child that ran the one test `filter` and ended
// with `status`, having written `output`: its skip, or a failure with the
// output when it did not pass. `how` says how the child ran, for both.
void takeChildOutcome(int status, const std::string& output, const std::string& filter, const std::string& how,
                      CChildRun& run);
// "exit code N" or "signal N".
std::string childEnding(int status);

// Runs the current test in a child of its own unless it is the only test
// of this process (or this is that child); `ran` false when it did not.
CChildRun rerunInOwnProcess();

} // namespace zel::test

// Ends the test when `rerun` (an expression giving a CChildRun) ran it in
// a child, with the child's skip.
#define ZEL_RETURN_IF_RUN_IN_CHILD(rerun)                                                                              \
    if (const ::zel::test::CChildRun zelChildRun = (rerun); zelChildRun.ran) {                                         \
        if (zelChildRun.skipped)                                                                                       \
            GTEST_SKIP() << zelChildRun.skipReason;                                                                    \
        return;                                                                                                        \
    }

#define ZEL_RUN_IN_OWN_PROCESS() ZEL_RETURN_IF_RUN_IN_CHILD(::zel::test::rerunInOwnProcess())
