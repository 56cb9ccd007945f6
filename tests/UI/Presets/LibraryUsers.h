#pragma once
// Users of one library in several processes, each with its preset manager
// open on one settings folder holding two banks of 3,000 presets (about
// 14 MB decoded). Each user is the test program run anew on the parent's
// settings folder (its fixture's DISABLED_OneUsersSession calls
// runSession()), acting on a script: at set times after a start that all
// users share, "+" or a name typed into the new bank's box and Return.
// Once every user's manager shows the library, the parent sets the start;
// so the users keep their pace with each other, whatever each took to open.

#include "LibraryUserScripts.h"
#include "PresetManagerFixture.h"
#include "ReturnToRecord.h"

#include "Core/CMemoryReader.h"
#include "UI/Views/CViewCommand.h"
#include "support/BusyMachine.h"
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
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zel::test {

inline constexpr char kLibraryUserVar[] = "ZEL_TEST_LIBRARY_USER";
inline constexpr char kLibraryFolderVar[] = "ZEL_TEST_LIBRARY_CONFIG";
inline constexpr char kLibraryRecordVar[] = "ZEL_TEST_LIBRARY_RECORD";
inline constexpr char kLibraryScriptVar[] = "ZEL_TEST_LIBRARY_SCRIPT";
inline constexpr int32_t kLibraryPresetsPerBank = 3000;
inline constexpr double kUserTickSeconds = 0.02;
// The most a user's manager may take to show the library it opened on, and
// the parent to see every user's manager show it.
inline constexpr int kLibraryShownSeconds = 60;
// The start, this long after the last user's manager showed the library.
inline constexpr double kStartDelaySeconds = 0.5;
// After a user's last step: the rest of the user's session before it ends,
// and the most the parent waits for it to end.
inline constexpr double kLastStepTailSeconds = 1.0;
inline constexpr int kSessionEndSeconds = 120;

class LibraryUsersTest : public PresetManagerTest {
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

    // The two banks of 3,000 presets, "Bank 1" and "Bank 2", as the record.
    void writeLibrary()
    {
        CAudioPresetBankList library;
        ASSERT_OK(fixtureBanks({{"Bank 1", kLibraryPresetsPerBank}, {"Bank 2", kLibraryPresetsPerBank}}, library));
        CWriteSeqBuffer out;
        ASSERT_OK(library.write(out));
        CBuffer content;
        out.detachData(content);
        ASSERT_GT(content.size(), 12u << 20);
        CAppData::local()->writeData(CString(storeName.c_str()), content, nullptr, CAppData::kTypePresetList);
    }

    // Runs the users' sessions, `spinners` processes keeping the machine
    // busy beside them; a failure for each session that does not pass.
    // With `returns`, each typed name's time from its Return to the record's
    // file (watched from this process, as another user's would read it).
    void runUsers(const std::vector<LibraryUser>& users, int spinners, ReturnToRecord* returns = nullptr)
    {
        // Another run's in the same settings folder are not this one's.
        for (const LibraryUser& user : users)
            ::unlink(runFile(std::string("ready-") + user.id).c_str());
        ::unlink(runFile("go").c_str());
        const std::string loadBefore = loadAverage();
        const CBusyMachine busy(spinners);
        std::unique_ptr<CRecordNamesWatch> watch;
        if (returns != nullptr)
            watch = std::make_unique<CRecordNamesWatch>(
                    CString::concat(CAppData::local()->getPrimaryFolder(), CString(storeName.c_str())).toStdString());
        std::vector<pid_t> pids;
        for (const LibraryUser& user : users)
            pids.push_back(startUser(user, runFile(std::string("user-") + user.id + ".log")));
        std::vector<int> status(users.size(), -1);
        std::vector<bool> ended(users.size(), false);
        const auto reap = [&] {
            for (size_t i = 0; i < pids.size(); ++i)
                if (!ended[i] && (pids[i] <= 0 || ::waitpid(pids[i], &status[i], WNOHANG) == pids[i]))
                    ended[i] = true;
        };
        // The start, once every manager shows the library (or a session
        // ended before).
        const auto shownBy = PaceClock::now() + std::chrono::seconds(kLibraryShownSeconds);
        const auto allReady = [&] {
            for (size_t i = 0; i < users.size(); ++i)
                if (!ended[i] && ::access(runFile(std::string("ready-") + users[i].id).c_str(), F_OK) != 0)
                    return false;
            return true;
        };
        for (reap(); !allReady() && PaceClock::now() < shownBy; reap())
            std::this_thread::sleep_for(std::chrono::duration<double>(kUserTickSeconds));
        const auto start = secondsAfter(PaceClock::now(), kStartDelaySeconds);
        const std::string go = runFile("go");
        std::ofstream(go + ".new") << start.time_since_epoch().count() << "\n";
        ASSERT_EQ(::rename((go + ".new").c_str(), go.c_str()), 0);
        double last = 0.0;
        for (const LibraryUser& user : users)
            for (const UserStep& step : user.steps)
                last = std::max(last, step.at);
        const auto endBy = secondsAfter(start, last + kSessionEndSeconds);
        // The processes ready to run while the users act, sampled.
        double runnable = 0.0;
        int samples = 0;
        for (reap(); std::count(ended.begin(), ended.end(), false) > 0 && PaceClock::now() < endBy; reap()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            runnable += runnableNow();
            ++samples;
        }
        if (watch != nullptr) {
            watch->stop();
            for (const LibraryUser& user : users)
                for (const UserStep& step : user.steps)
                    if (!step.typed.empty())
                        returns->note(secondsAfter(start, step.at), watch->firstSeen(), step.typed);
            EXPECT_EQ(watch->undecoded(), "") << "versions of the record's file that did not decode";
        }
        for (size_t i = 0; i < users.size(); ++i) {
            SCOPED_TRACE(std::string("user ") + users[i].id);
            if (!ended[i]) {
                ::kill(pids[i], SIGKILL);
                ::waitpid(pids[i], &status[i], 0);
                ADD_FAILURE() << "the user's session did not end within " << kSessionEndSeconds
                              << " s of its last step";
            }
            std::ifstream log(runFile(std::string("user-") + users[i].id + ".log"));
            std::stringstream text;
            text << log.rdbuf();
            const bool exited = pids[i] > 0 && WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0;
            EXPECT_TRUE(exited && text.str().find("[  PASSED  ] 1 test") != std::string::npos)
                    << "the user's session failed:\n" << text.str();
        }
        std::printf("%zu users, %d spinning processes on %d processors; load average before %s, after %s; "
                    "%.1f processes ready to run on average while the users acted\n",
                    users.size(), spinners, CBusyMachine::cores(), loadBefore.c_str(), loadAverage().c_str(),
                    samples > 0 ? runnable / samples : 0.0);
    }

    // The record holds "Bank 1" and "Bank 2" whole, and a bank of each name
    // the users typed, and nothing else.
    void expectLibraryHolds(const std::vector<LibraryUser>& users)
    {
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
            EXPECT_EQ(banks.bank(b)->count(), kLibraryPresetsPerBank) << names[size_t(b)];
        std::vector<std::string> typed;
        for (const LibraryUser& user : users)
            for (const UserStep& step : user.steps)
                if (!step.typed.empty())
                    typed.push_back(step.typed);
        std::string lost;
        int kept = 0;
        for (const std::string& name : typed)
            if (std::count(names.begin(), names.end(), name) == 1)
                ++kept;
            else
                lost += " \"" + name + "\"";
        std::vector<std::string> others;
        for (size_t b = 2; b < names.size(); ++b)
            if (std::find(typed.begin(), typed.end(), names[b]) == typed.end())
                others.push_back(names[b]);
        std::string otherText;
        for (const std::string& name : others)
            otherText += " \"" + name + "\"";
        EXPECT_EQ(kept, int(typed.size())) << "typed names stored with their banks: " << kept << " of "
                                           << typed.size() << "; lost:" << lost;
        EXPECT_TRUE(others.empty()) << "banks stored under no typed name:" << otherText;
        EXPECT_EQ(names.size(), typed.size() + 2) << "banks stored";
    }

    // A user's session: the manager open, then the user's script once the
    // parent sets the start. Each change the manager refused fails it.
    void runSession()
    {
        const char* who = std::getenv(kLibraryUserVar);
        const char* script = std::getenv(kLibraryScriptVar);
        if (who == nullptr || who[0] == '\0' || script == nullptr)
            GTEST_SKIP() << "a user's session of the tests beside it";
        ASSERT_EQ(CAppData::local()->getPrimaryFolder().toStdString().rfind(std::getenv(kLibraryFolderVar), 0), 0u)
            << "not on the parent's settings folder";
        const std::vector<UserStep> steps = decodeSteps(script);
        ASSERT_FALSE(steps.empty());
        ManagerShape shape;
        shape.attrs = {{"defbankname", "New Bank"}};
        CPresetManager* pm = manager("pm", shape);
        recordStoreErrors(pm);
        // What was logged: why a change was refused.
        LogCapture log;
        const auto refusal = [&](const std::string& when) {
            if (pm->getAttrString(CString("ran")).toStdString().empty())
                return;
            std::string all;
            for (const std::string& line : log.texts)
                all += line + "\n";
            ADD_FAILURE() << "a change was refused " << when << ":\n" << all;
            log.texts.clear();
            EXPECT_OK(pm->setAttribute(CString("ran"), CString()));
        };
        // The library is decoded on the library's worker: "+" is on once
        // the manager shows it, and the user clicks it then.
        const auto shownBy = PaceClock::now() + std::chrono::seconds(kLibraryShownSeconds);
        while (pm->getButton(CPresetManager::Button::BankAdd)->isDisabled() && PaceClock::now() < shownBy)
            ticksUntil(pm, secondsAfter(PaceClock::now(), kUserTickSeconds));
        ASSERT_FALSE(pm->getButton(CPresetManager::Button::BankAdd)->isDisabled()) << "the library was not shown";
        std::ofstream(runFile(std::string("ready-") + who[0])) << "\n";
        PaceClock::time_point start;
        ASSERT_TRUE(waitForStart(pm, runFile("go"), start)) << "no start was set";
        for (size_t s = 0; s < steps.size(); ++s) {
            const UserStep& step = steps[s];
            ticksUntil(pm, secondsAfter(start, step.at));
            if (step.typed.empty()) {
                CAttrMap add;
                add.get(CString("is-insert")).setInt(0);
                EXPECT_OK(pm->runEvent(CString("bank-add"), add));
            } else {
                CAttrMap typed;
                typed.get(CString("text")).setText(CString::fromUtf8(step.typed));
                typed.get(CString("paragraph-index")).setInt(pm->selectedBankItem());
                EXPECT_OK(pm->getBankList()->runEvent(CString(CTextView::kEditboxTextChangedEvent), typed));
            }
            refusal("at step " + std::to_string(s + 1) + " (" + (step.typed.empty() ? "+" : step.typed) + ")");
        }
        ticksUntil(pm, secondsAfter(PaceClock::now(), kLastStepTailSeconds));
        drain();
        refusal("after the last step");
        CObject::destroy(pm);
        drain();
    }

    // The fixture's program with its user session, as user `user`; its pid
    // (-1 on failure), its output going to `log`.
    pid_t startUser(const LibraryUser& user, const std::string& log) const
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
        env.push_back(std::string(kLibraryUserVar) + "=" + user.id);
        env.push_back(std::string(kLibraryFolderVar) + "=" + std::getenv("XDG_CONFIG_HOME"));
        env.push_back(std::string(kLibraryRecordVar) + "=" + storeName);
        env.push_back(std::string(kLibraryScriptVar) + "=" + encodeSteps(user.steps));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        std::string filter = std::string("--gtest_filter=") + suite + ".DISABLED_OneUsersSession";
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

private:
    // The machine's load over the last minute.
    static std::string loadAverage()
    {
        std::ifstream in("/proc/loadavg");
        std::string first;
        in >> first;
        return first.empty() ? "(unknown)" : first;
    }

    // Processes ready to run now (running or waiting for a processor).
    static int runnableNow()
    {
        std::ifstream in("/proc/stat");
        std::string key;
        int count = 0;
        while (in >> key)
            if (key == "procs_running" && in >> count)
                return count;
        return 0;
    }

    // A file of this run of the users (the test's own record name its
    // prefix) in the settings folder: the users' logs, "ready-<user>" once
    // a user's manager shows the library, "go" with the start.
    std::string runFile(const std::string& name) const
    {
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/" + storeName + "-" + name;
    }

    // Render ticks of the manager's window until `end`, the GUI thread
    // waiting for no store.
    void ticksUntil(CPresetManager* pm, PaceClock::time_point end)
    {
        do {
            EXPECT_OK(pm->runEvent(CString(CPresetManager::kRecordCheckEvent)));
            loop.runPending();
            std::this_thread::sleep_until(std::min(end, secondsAfter(PaceClock::now(), kUserTickSeconds)));
        } while (PaceClock::now() < end);
    }

    // The start the parent set in `path`, ticking the manager meanwhile.
    bool waitForStart(CPresetManager* pm, const std::string& path, PaceClock::time_point& start)
    {
        const auto by = PaceClock::now() + std::chrono::seconds(kLibraryShownSeconds);
        while (PaceClock::now() < by) {
            std::ifstream in(path);
            PaceClock::rep count = 0;
            if (in >> count) {
                start = PaceClock::time_point(PaceClock::duration(count));
                return true;
            }
            ticksUntil(pm, secondsAfter(PaceClock::now(), kUserTickSeconds));
        }
        return false;
    }
};

} // namespace zel::test
