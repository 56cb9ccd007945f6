// The users of one library in several processes at a user's own pace, in a
// release build (the sanitized suite's row, UI/Presets/
// NewBankNamesProcessesTest.cpp, slows them to what its changes take), on a
// quiet machine and on one with more spinning processes than processors:
// three users adding a bank each in turn, a bank every 1.5 s across the
// three; and two users whose new banks' name boxes are open at once. Every
// typed name is stored with its bank, no bank or preset is lost, and no
// change is refused.

#include "UI/Presets/LibraryUsers.h"

#include <unistd.h>

namespace zel::test {
namespace {

constexpr int kUserRounds = 8;
// A user's round: "+", a pause, the name and Return, then a wait for the
// next turn; the three users' rounds in turn put a bank every 1.5 s.
constexpr double kUserRoundSeconds = 4.5;
// Spinning processes beyond the processors on the busy machine.
constexpr int kSpinnersBeyondCores = 3;

enum class Machine { Quiet, Busy };

class LibraryPaceTest : public LibraryUsersTest {
protected:
    void run(const std::vector<LibraryUser>& users, Machine machine)
    {
        writeLibrary();
        ASSERT_FALSE(HasFatalFailure());
        const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        runUsers(users, machine == Machine::Quiet ? 0 : int(cores > 0 ? cores : 1) + kSpinnersBeyondCores);
        expectLibraryHolds(users);
    }

    // A: "+", "Mine" typed; B: "+", "Theirs" typed; then A's Return, then
    // B's.
    static std::vector<LibraryUser> twoNameBoxesOpenAtOnce()
    {
        return {{'A', {{0.0, ""}, {1.5, "Mine"}}}, {'B', {{0.5, ""}, {2.0, "Theirs"}}}};
    }
};

// Run by the tests below, once for each user.
TEST_F(LibraryPaceTest, DISABLED_OneUsersSession)
{
    runSession();
}

TEST_F(LibraryPaceTest, ThreeUsersInTurnOnAQuietMachineLoseNoNameBankOrPreset)
{
    run(usersInTurn(kUserRounds, kUserRoundSeconds), Machine::Quiet);
}

TEST_F(LibraryPaceTest, ThreeUsersInTurnOnABusyMachineLoseNoNameBankOrPreset)
{
    run(usersInTurn(kUserRounds, kUserRoundSeconds), Machine::Busy);
}

TEST_F(LibraryPaceTest, TwoNameBoxesOpenAtOnceOnAQuietMachineKeepBothBanks)
{
    run(twoNameBoxesOpenAtOnce(), Machine::Quiet);
}

TEST_F(LibraryPaceTest, TwoNameBoxesOpenAtOnceOnABusyMachineKeepBothBanks)
{
    run(twoNameBoxesOpenAtOnce(), Machine::Busy);
}

} // namespace
} // namespace zel::test
