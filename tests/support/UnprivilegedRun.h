#pragma once
// Rows of refused access, whoever runs the suite. The system grants root
// what file permissions deny, so as root `rerunUnprivileged` runs the
// current test once more in a child process: the test program executed
// anew under uid and gid 65534 (no supplementary groups), working in a home
// folder that user owns, the test selected by its full name. A program in a
// folder that user cannot enter (a clone in root's home) runs as a link or
// copy in the child's folder. The child's outcome becomes this test's (a
// failure with the child's output, or a skip with its reason); where the
// system has no such user (a user namespace that maps root alone) the test
// skips, saying so. In the child, and for any other user, the test's rows
// run in the process itself.
//
//     TEST_F(Suite, Row)
//     {
//         ZEL_RUN_UNPRIVILEGED();
//         ... rows that need permissions to hold ...
//     }

#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace zel::test {

// The user and group the child runs as ("nobody" on Debian).
inline constexpr uid_t kUnprivilegedId = 65534;

// As root (and not in the child): runs the current test in the child and
// reports its failures; otherwise `ran` is false.
CChildRun rerunUnprivileged();
// Where a test writes the files it leaves for people to look at (pictures):
// `folder` itself, except in the child, which cannot write there: a folder
// of its own, whose files the parent copies into `folder` when the child
// has ended.
std::string outputFolder(const std::string& folder);
// Where a test reads the data of `folder` (fixtures of the build or source
// tree): `folder` itself, except in a child that cannot reach it, which
// reads the copy the parent made. Called before the rows (in SetUp).
std::string inputFolder(const std::string& folder);
// Whether this process is refused what permissions deny.
bool permissionsHold();

} // namespace zel::test

#define ZEL_RUN_UNPRIVILEGED()                                                                                       \
    ZEL_RETURN_IF_RUN_IN_CHILD(::zel::test::rerunUnprivileged())                                                     \
    ASSERT_TRUE(::zel::test::permissionsHold()) << "the rows would run with root's rights"
