// Shared entry point of every test executable: points the user's settings at a
// fresh temporary folder so that no test reads or writes the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <stdio.h>
#include <string>
#include <unistd.h>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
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

    ::nftw(home, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}
