// Three processes, each with its preset manager open on one library of two
// banks of 3,000 presets (about 14 MB decoded), add banks in turn: each "+",
// a pause of a quarter to a whole second, the name typed and Return. Every
// name stays with its bank, no bank or preset is lost, and no change meets
// the lock's time-out. This sanitized build slows the users' rounds to what
// its changes take; the release tree's program (tests/Pace) runs them at a
// user's own pace, on a quiet machine and on a busy one. Here the suite's
// other programs run beside the users; the row whose own spinning
// processes keep the machine busy as well is a long run (ui-long): its
// spinners alone take the processor time of the rest of this program.

#include "LibraryUsers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace zel::test {
namespace {

constexpr int kUserRounds = 8;
// Rounds where a round must be much longer than a user's (a sanitized build
// on a busy machine), so that the test keeps well inside its time.
constexpr int kSlowRounds = 5;
// Processes that keep the machine busy beside the users' (the long row).
constexpr int kBusySpinners = 4;
// One user's round: about 1.5 s between banks across the three, unless a
// change of the library takes longer here (a sanitized build): then twelve
// changes' time, so that the three users' changes keep the lock a quarter
// of the time, as at a user's pace in a plain build, and a change that
// takes half as long again as measured (the suite's other programs beside
// it) still leaves the others' wait well inside the lock's time-out.
constexpr double kUserRoundSeconds = 4.5;
constexpr double kChangesPerRound = 12.0;

class NewBankNamesProcessesTest : public LibraryUsersTest {
protected:
    void runAtTheirPace(int spinners)
    {
        writeLibrary();
        ASSERT_FALSE(HasFatalFailure());
        double roundSeconds = kUserRoundSeconds;
        {
            const CBusyMachine busy(spinners);
            // What a change of the library takes here: a bank added and
            // deleted again by another process.
            const std::unique_ptr<CAppData> other = otherProcessStore();
            ASSERT_NE(other, nullptr);
            const auto start = PaceClock::now();
            for (const CBankListEdit::Kind kind : {CBankListEdit::Kind::AddBank, CBankListEdit::Kind::DeleteBank}) {
                CBankListEdit edit;
                edit.kind = kind;
                edit.name = CString("Probe");
                edit.bank = {CString("Probe"), 0};
                CSharedBankList::CShared after;
                CBankListEdit::CResult result;
                ASSERT_OK(edit.commit(other.get(), CString(storeName.c_str()), nullptr, after, result));
            }
            const double change = std::chrono::duration<double>(PaceClock::now() - start).count() / 2.0;
            roundSeconds = std::max(kUserRoundSeconds, kChangesPerRound * change);
            std::printf("a change of the library: %.3f s; a user's round: %.1f s\n", change, roundSeconds);
        }
        const std::vector<LibraryUser> users =
                usersInTurn(roundSeconds > 2.0 * kUserRoundSeconds ? kSlowRounds : kUserRounds, roundSeconds);
        runUsers(users, spinners);
        expectLibraryHolds(users);
    }
};

// Run by the tests below, once for each user.
TEST_F(NewBankNamesProcessesTest, DISABLED_OneUsersSession)
{
    runSession();
}

TEST_F(NewBankNamesProcessesTest, ThreeUsersAtTheirPaceLoseNoNameBankOrPreset)
{
    runAtTheirPace(0);
}

TEST_F(NewBankNamesProcessesTest, DISABLED_ThreeUsersAtTheirPaceOnABusyMachineLoseNoNameBankOrPresetLong)
{
    runAtTheirPace(kBusySpinners);
}

} // namespace
} // namespace zel::test
