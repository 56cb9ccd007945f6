// The users of one library in several processes at a user's own pace, in a
// release build (the sanitized suite's row, UI/Presets/
// NewBankNamesProcessesTest.cpp, slows them to what its changes take), on a
// quiet machine and on one with more spinning processes than processors:
// three users adding a bank each in turn, a bank every 1.5 s across the
// three; and two users whose new banks' name boxes are open at once. Every
// typed name is stored with its bank, no bank or preset is lost, and no
// change is refused.
//
// Each row also prints, as a figure beside the quiet machine's, how long
// each name took from its Return to the record's file that the other
// processes read; the long rows (opt-in) add the machine whose load is
// twice its processors, the users in turn with more rounds.

#include "UI/Presets/LibraryUsers.h"

#include <cstdio>
#include <string>

namespace zel::test {
namespace {

constexpr int kUserRounds = 8;
// The long rows' rounds: a figure over more changes.
constexpr int kLongUserRounds = 16;
// The long rows' runs of the two name boxes.
constexpr int kLongRuns = 8;
// A user's round: "+", a pause, the name and Return, then a wait for the
// next turn; the three users' rounds in turn put a bank every 1.5 s.
constexpr double kUserRoundSeconds = 4.5;
// Spinning processes beyond the processors on the busy machine.
constexpr int kSpinnersBeyondCores = 3;
// Spinning processes per processor on the loaded machine.
constexpr int kSpinnersPerCoreLoaded = 2;

enum class Machine { Quiet, Busy, Loaded };

const char* describe(Machine machine)
{
    switch (machine) {
    case Machine::Quiet:
        return "quiet machine";
    case Machine::Busy:
        return "busy machine (processors + 3 spinning)";
    case Machine::Loaded:
        return "machine loaded twice its processors";
    }
    return "";
}

class LibraryPaceTest : public LibraryUsersTest {
protected:
    // The users' sessions on the library as written anew, `runs` times, and
    // the figure over all of them.
    void run(const std::vector<LibraryUser>& users, Machine machine, int runs = 1)
    {
        const int cores = CBusyMachine::cores();
        const int spinners = machine == Machine::Quiet ? 0
                : machine == Machine::Busy           ? cores + kSpinnersBeyondCores
                                                     : kSpinnersPerCoreLoaded * cores;
        ReturnToRecord returns;
        for (int i = 0; i < runs; ++i) {
            writeLibrary();
            ASSERT_FALSE(HasFatalFailure());
            runUsers(users, spinners, &returns);
            expectLibraryHolds(users);
        }
        std::printf("%s\n", returns.figure(std::to_string(users.size()) + " users, 2 x " +
                                           std::to_string(kLibraryPresetsPerBank) + " presets, " + describe(machine))
                                     .c_str());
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

TEST_F(LibraryPaceTest, DISABLED_ThreeUsersInTurnOnAQuietMachineLong)
{
    run(usersInTurn(kLongUserRounds, kUserRoundSeconds), Machine::Quiet);
}

TEST_F(LibraryPaceTest, DISABLED_ThreeUsersInTurnOnAMachineLoadedTwiceItsProcessorsLong)
{
    run(usersInTurn(kLongUserRounds, kUserRoundSeconds), Machine::Loaded);
}

TEST_F(LibraryPaceTest, DISABLED_TwoNameBoxesOpenAtOnceOnAQuietMachineLong)
{
    run(twoNameBoxesOpenAtOnce(), Machine::Quiet, kLongRuns);
}

TEST_F(LibraryPaceTest, DISABLED_TwoNameBoxesOpenAtOnceOnAMachineLoadedTwiceItsProcessorsLong)
{
    run(twoNameBoxesOpenAtOnce(), Machine::Loaded, kLongRuns);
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
