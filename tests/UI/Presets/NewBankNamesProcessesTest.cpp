// Three processes, each with its preset manager open on one library of two
// banks of 3,000 presets (about 14 MB decoded), add banks at a user's pace
// while the machine is kept busy beside them: in turn, each "+", a pause of
// a quarter to a whole second, the name typed and Return. Every name stays
// with its bank, no bank or preset is lost, and no change meets the lock's
// time-out. Each user is this test program run anew (one manager, over its
// own stores, on the parent's settings folder).

#include "PresetManagerFixture.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Views/CViewCommand.h"
#include "support/LogCapture.h"
#include "support/SharedBankFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zel::test {
namespace {

constexpr char kLibraryUserVar[] = "ZEL_TEST_LIBRARY_USER";
constexpr char kLibraryFolderVar[] = "ZEL_TEST_LIBRARY_CONFIG";
constexpr char kLibraryRecordVar[] = "ZEL_TEST_LIBRARY_RECORD";
constexpr char kLibraryRoundVar[] = "ZEL_TEST_LIBRARY_ROUND";
constexpr char kLibraryUsers[] = "ABC";
constexpr int kUserRounds = 8;
// Rounds where a round must be much longer than a user's (a sanitized build
// on a busy machine), so that the test keeps well inside its time.
constexpr int kSlowRounds = 5;
constexpr int32_t kPacePresetsPerBank = 3000;
// Processes that keep the machine busy beside the users'.
constexpr int kBusySpinners = 4;
// One user's round: about 1.5 s between banks across the three, unless a
// change of the library takes longer here (a sanitized build): then twelve
// changes' time, so that the three users' changes keep the lock a quarter
// of the time, as at a user's pace in a plain build, and a change that
// takes half as long again as measured (the suite's other programs beside
// it) still leaves the others' wait well inside the lock's time-out.
constexpr double kUserRoundSeconds = 4.5;
constexpr double kChangesPerRound = 12.0;
constexpr double kUserTickSeconds = 0.02;
// The most a user's manager may take to show the library it opened on.
constexpr int kLibraryShownSeconds = 60;

using PaceClock = std::chrono::steady_clock;

int roundsAt(double roundSeconds)
{
    return roundSeconds > 2.0 * kUserRoundSeconds ? kSlowRounds : kUserRounds;
}

// "<user> r<round>", as typed.
std::string typedBankName(char user, int round)
{
    return std::string(1, user) + " r" + (round < 10 ? "0" : "") + std::to_string(round);
}

// Processes that keep the machine's processors busy while it lives.
class CBusyMachine {
public:
    explicit CBusyMachine(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only arithmetic here: the parent has threads.
                volatile uint64_t x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                spinners_.push_back(pid);
        }
    }
    ~CBusyMachine()
    {
        for (const pid_t pid : spinners_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    CBusyMachine(const CBusyMachine&) = delete;
    CBusyMachine& operator=(const CBusyMachine&) = delete;

private:
    std::vector<pid_t> spinners_;
};

class NewBankNamesProcessesTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        // A user's process works on the parent's settings folder.
        if (const char* folder = std::getenv(kLibraryFolderVar))
            ::setenv("XDG_CONFIG_HOME", folder, 1);
        registerMissingClasses(kViewCommandClasses);
        PresetManagerTest::SetUp();
        if (const char* record = std::getenv(kLibraryRecordVar))
            storeName = record;
    }

    // Render ticks of the manager's window for `seconds`, the GUI thread
    // waiting for no store.
    void ticks(CPresetManager* pm, double seconds)
    {
        const auto end = PaceClock::now() + std::chrono::duration<double>(seconds);
        while (PaceClock::now() < end) {
            EXPECT_OK(pm->runEvent(CString(CPresetManager::kRecordCheckEvent)));
            loop.runPending();
            std::this_thread::sleep_for(std::chrono::duration<double>(kUserTickSeconds));
        }
    }

    // Runs this program's user session as user `user`; its pid (-1 on
    // failure), its output going to `log`.
    pid_t startUser(char user, const std::string& log) const
    {
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return -1;
        exe[n] = '\0';
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("GTEST_", 0) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(kLibraryUserVar) + "=" + user);
        env.push_back(std::string(kLibraryFolderVar) + "=" + std::getenv("XDG_CONFIG_HOME"));
        env.push_back(std::string(kLibraryRecordVar) + "=" + storeName);
        env.push_back(std::string(kLibraryRoundVar) + "=" + std::to_string(roundSeconds_));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=NewBankNamesProcessesTest.DISABLED_OneUsersSession";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe, filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (::posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    double roundSeconds_ = kUserRoundSeconds;
};

// Run by the test below, once for each user.
TEST_F(NewBankNamesProcessesTest, DISABLED_OneUsersSession)
{
    const char* who = std::getenv(kLibraryUserVar);
    if (who == nullptr || who[0] == '\0')
        GTEST_SKIP() << "a user's session of the test below";
    const char user = who[0];
    const int turn = int(std::string(kLibraryUsers).find(user));
    ASSERT_EQ(CAppData::local()->getPrimaryFolder().toStdString().rfind(std::getenv(kLibraryFolderVar), 0), 0u)
        << "not on the parent's settings folder";
    ManagerShape shape;
    shape.attrs = {{"defbankname", "New Bank"}};
    CPresetManager* pm = manager("pm", shape);
    recordStoreErrors(pm);
    // What was logged: why a change was refused.
    LogCapture log;
    const auto logged = [&log] {
        std::string all;
        for (const std::string& line : log.texts)
            all += line + "\n";
        return all;
    };
    const double roundSeconds = std::atof(std::getenv(kLibraryRoundVar));
    ASSERT_GE(roundSeconds, kUserRoundSeconds);
    std::mt19937 random{uint32_t(user)};
    std::uniform_real_distribution<double> pause(0.25, 1.0);
    // The library is decoded on the library's worker: "+" is on once the
    // manager shows it, and the user clicks it then.
    const auto shownBy = PaceClock::now() + std::chrono::seconds(kLibraryShownSeconds);
    while (pm->getButton(CPresetManager::Button::BankAdd)->isDisabled() && PaceClock::now() < shownBy)
        ticks(pm, kUserTickSeconds);
    ASSERT_FALSE(pm->getButton(CPresetManager::Button::BankAdd)->isDisabled()) << "the library was not shown";
    // In turn: each user starts a third of a round after the one before.
    ticks(pm, turn * roundSeconds / 3.0);
    for (int round = 1; round <= roundsAt(roundSeconds); ++round) {
        const auto start = PaceClock::now();
        CAttrMap add;
        add.get(CString("is-insert")).setInt(0);
        EXPECT_OK(pm->runEvent(CString("bank-add"), add));
        ticks(pm, pause(random));
        // The name typed into the new bank's box, and Return.
        CAttrMap typed;
        typed.get(CString("text")).setText(CString::fromUtf8(typedBankName(user, round)));
        typed.get(CString("paragraph-index")).setInt(pm->selectedBankItem());
        EXPECT_OK(pm->getBankList()->runEvent(CString(CTextView::kEditboxTextChangedEvent), typed));
        const double spent = std::chrono::duration<double>(PaceClock::now() - start).count();
        ticks(pm, std::max(roundSeconds - spent, kUserTickSeconds));
        ASSERT_EQ(pm->getAttrString(CString("ran")).toStdString(), "")
            << "a change was refused in round " << round << ":\n" << logged();
    }
    drain();
    EXPECT_EQ(pm->getAttrString(CString("ran")).toStdString(), "") << "a change was refused:\n" << logged();
    CObject::destroy(pm);
    drain();
}

TEST_F(NewBankNamesProcessesTest, ThreeUsersAtTheirPaceOnABusyMachineLoseNoNameBankOrPreset)
{
    CAudioPresetBankList library;
    ASSERT_OK(fixtureBanks({{"Bank 1", kPacePresetsPerBank}, {"Bank 2", kPacePresetsPerBank}}, library));
    CWriteSeqBuffer out;
    ASSERT_OK(library.write(out));
    CBuffer content;
    out.detachData(content);
    ASSERT_GT(content.size(), 12u << 20);
    CAppData::local()->writeData(CString(storeName.c_str()), content, nullptr, CAppData::kTypePresetList);

    const CBusyMachine busy(kBusySpinners);
    // What a change of the library takes here, the machine busy: a bank
    // added and deleted again by another process.
    {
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
        roundSeconds_ = std::max(kUserRoundSeconds, kChangesPerRound * change);
        std::printf("a change of the library: %.3f s; a user's round: %.1f s\n", change, roundSeconds_);
    }
    const std::string logs = std::getenv("XDG_CONFIG_HOME");
    std::vector<pid_t> users;
    for (const char* u = kLibraryUsers; *u != '\0'; ++u)
        users.push_back(startUser(*u, logs + "/user-" + *u + ".log"));
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(std::string("user ") + kLibraryUsers[i]);
        int status = -1;
        if (users[i] <= 0 || ::waitpid(users[i], &status, 0) != users[i]) {
            ADD_FAILURE() << "the user's process did not start or end";
            continue;
        }
        std::ifstream log(logs + "/user-" + kLibraryUsers[i] + ".log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
        EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
    }

    CBuffer stored;
    CAppData::local()->readData(CString(storeName.c_str()), stored, CAppData::kTypePresetList, /*reload=*/true);
    CAudioPresetBankList banks;
    CMemoryReader in(stored.data(), stored.size());
    ASSERT_OK(banks.read(in));
    std::vector<std::string> names;
    for (int32_t b = 0; b < banks.count(); ++b)
        names.push_back(banks.bank(b)->name.toStdString());
    ASSERT_GE(banks.count(), 2);
    EXPECT_EQ(names[0], "Bank 1");
    EXPECT_EQ(names[1], "Bank 2");
    for (int32_t b = 0; b < 2; ++b)
        EXPECT_EQ(banks.bank(b)->count(), kPacePresetsPerBank) << names[size_t(b)];
    std::vector<std::string> expected = {"Bank 1", "Bank 2"};
    for (const char* u = kLibraryUsers; *u != '\0'; ++u)
        for (int round = 1; round <= roundsAt(roundSeconds_); ++round)
            expected.push_back(typedBankName(*u, round));
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace zel::test
