// Shared entry point of every test executable: points the user's settings at a
// fresh temporary folder so that no test reads or writes the real home.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <stdio.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSkippedExitCode = 77;

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// One line per skipped test, "zel-skipped: Suite.Test: reason", after the
// run: the summary of scripts/test lists them (an entry in which some tests
// pass and some skip still passes in ctest).
void printSkipped(const ::testing::UnitTest& run)
{
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *run.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!info.should_run() || !info.result()->Skipped())
                continue;
            std::string reason;
            const ::testing::TestResult& result = *info.result();
            for (int p = 0; p < result.total_part_count(); ++p)
                if (result.GetTestPartResult(p).skipped())
                    reason += result.GetTestPartResult(p).message();
            for (char& c : reason)
                if (c == '\n' || c == '\r')
                    c = ' ';
            std::printf("zel-skipped: %s.%s: %s\n", suite.name(), info.name(),
                        reason.empty() ? "(no reason given)" : reason.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/zel-test-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) {
        ::perror("mkdtemp");
        return 2;
    }
    std::string config = std::string(home) + "/.config";
    ::setenv("HOME", home, 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();

    // ctest reports an entry as skipped on this code: only when every test it
    // ran was skipped (a missing tool), never when one passed or failed.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    printSkipped(run);
    if (rc == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        rc = kSkippedExitCode;

    ::nftw(home, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
