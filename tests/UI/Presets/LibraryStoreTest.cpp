// The preset manager stores its library changes behind, off the GUI thread:
// a change shows at once, reaches the record in the order made, fails with
// its error window and the record shown again, and nothing is lost when the
// manager or the whole library goes while a store is on its way. Another
// process holding the record's lock is a forked child.

#include "PresetManagerFixture.h"

#include "Core/CRecordLock.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Views/CViewCommand.h"
#include "support/CTestMainLoop.h"
#include "support/LogCapture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zel::test {
namespace {

// Another process holding a record's lock until `release` (or its end).
class COtherWriter {
public:
    explicit COtherWriter(const CString& recordPath)
    {
        const std::string lockPath = recordPath.toStdString() + CRecordLock::kSuffix;
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls here: the parent has threads.
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (::write(fromChild_[1], &c, 1) != 1)
                ::_exit(2);
            // Until told, or until the parent goes.
            (void)!::read(toChild_[0], &c, 1);
            ::_exit(0);
        }
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
        char c = 0;
        held_ = pid_ > 0 && ::read(fromChild_[0], &c, 1) == 1 && c == 1;
    }
    ~COtherWriter() { release(); }
    COtherWriter(const COtherWriter&) = delete;
    COtherWriter& operator=(const COtherWriter&) = delete;

    bool isHeld() const { return held_; }
    void release()
    {
        if (pid_ <= 0)
            return;
        const char c = 0;
        (void)!::write(toChild_[1], &c, 1);
        ::close(toChild_[1]);
        ::close(fromChild_[0]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        held_ = false;
    }

private:
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

class LibraryStoreTest : public PresetManagerTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewCommandClasses);
        PresetManagerTest::SetUp();
    }
    void TearDown() override
    {
        CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);
        PresetManagerTest::TearDown();
    }

    // A manager whose store error command writes its name into "ran", on
    // shared bank "A" and its first preset.
    CPresetManager* storingManager(const char* name = "pm")
    {
        ManagerShape shape;
        shape.attrs = {{"defbankname", "New Bank"}};
        CPresetManager* pm = manager(name, shape);
        recordStoreErrors(pm);
        drain();
        select(pm->getBankList(), CPresetManager::kFixedBankItems);
        select(pm->getPresetList(), 0);
        return pm;
    }
    static std::string ranError(CPresetManager* pm)
    {
        const std::string ran = pm->getAttrString(CString("ran")).toStdString();
        EXPECT_OK(pm->setAttribute(CString("ran"), CString(""), false));
        return ran;
    }
    CString recordPath() const
    {
        return CString::concat(CAppData::local()->getPrimaryFolder(), CString(storeName.c_str()));
    }
    // The record as its file holds it now.
    CBuffer fileRecord()
    {
        CBuffer out;
        CAppData::local()->readData(CString(storeName.c_str()), out, CAppData::kTypePresetList, /*reload=*/true);
        return out;
    }
    // Runs one round of the main loop, as a host's loop between two frames,
    // waiting for no store.
    void frame() { EditorParamTest::drain(); }
    // Two changes: a bank added (its name box left as it opened) and the
    // selected preset deleted.
    void addBankAndDeletePreset(CPresetManager* pm)
    {
        EXPECT_OK(pm->runEvent(CString("bank-add")));
        cancelEdit(pm->getBankList());
        EXPECT_OK(pm->runEvent(CString("preset-delete")));
    }
    static std::vector<std::string> banksShown(CPresetManager* pm)
    {
        std::vector<std::string> shown = items(pm->getBankList());
        shown.erase(shown.begin(), shown.begin() + CPresetManager::kFixedBankItems);
        return shown;
    }
};

// While another process holds the record's lock, every change shows at once
// and the commands return; once the lock is free the changes are stored, in
// the order made, in one update, and no error is shown.
TEST_F(LibraryStoreTest, ChangesShowAtOnceWhileAnotherProcessHoldsTheLockAndAreStoredInOrderAfterIt)
{
    writeRecord(record({{"A", {"v03a:x", "v03a:y"}}}));
    CPresetManager* pm = storingManager();
    // Long enough that a GUI thread waiting for the lock would time out
    // before the test lets it go.
    CAppData::local()->setLockTimeoutMs(3000);
    // The record's writes (heard on the writing thread).
    struct CWrites : public CUpdateListener {
        void update(const CUpdateRecord*) override { ++calls; }
        std::atomic<int> calls{0};
    } writes;
    CAppData::addListener(&writes, CAppData::local(), CString(storeName.c_str()));
    COtherWriter other(recordPath());
    ASSERT_TRUE(other.isHeld());
    // Made while the lock is held: a bank added and selected, another one,
    // that one deleted, then a preset of "A" deleted.
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    EXPECT_EQ(banksShown(pm), (std::vector<std::string>{"A", "New Bank", "New Bank"}));
    EXPECT_OK(pm->runEvent(CString("bank-delete")));
    select(pm->getBankList(), CPresetManager::kFixedBankItems);
    select(pm->getPresetList(), 0);
    EXPECT_OK(pm->runEvent(CString("preset-delete")));
    frame();
    EXPECT_EQ(banksShown(pm), (std::vector<std::string>{"A", "New Bank"})) << "the changes show at once";
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"y"}));
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:x", "v03a:y"}}})) << "nothing stored while the lock is held";
    EXPECT_GT(pm->pendingStores(), 0u);

    other.release();
    drain();
    EXPECT_EQ(ranError(pm), "");
    EXPECT_EQ(pm->pendingStores(), 0u);
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:y"}}, {"New Bank", {}}})) << "every change stored, in order";
    EXPECT_EQ(writes.calls.load(), 1) << "the changes made while the lock was held went into one update";
    CUpdateNotifier::addListener(&writes, nullptr, 0);
    EXPECT_EQ(banksShown(pm), (std::vector<std::string>{"A", "New Bank"}));
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"y"}));
}

// A change whose store times out on another process's lock shows the store
// error; the changes made after it are dropped with it, and the lists show
// the record again. The next change is stored once the lock is free.
TEST_F(LibraryStoreTest, AStoreThatTimesOutShowsTheErrorAndTheListsShowTheRecordAgain)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = storingManager();
    CAppData::local()->setLockTimeoutMs(200);
    COtherWriter other(recordPath());
    ASSERT_TRUE(other.isHeld());
    addBankAndDeletePreset(pm);
    frame();
    EXPECT_EQ(banksShown(pm), (std::vector<std::string>{"A", "New Bank"}));
    EXPECT_EQ(ranError(pm), "") << "no error before the store has failed";
    {
        LogCapture log;
        drain();
        EXPECT_FALSE(log.texts.empty());
    }
    EXPECT_EQ(ranError(pm), CPresetManager::kStoreErrorCommand);
    EXPECT_EQ(banksShown(pm), (std::vector<std::string>{"A"})) << "the record shown again";
    select(pm->getBankList(), CPresetManager::kFixedBankItems);
    EXPECT_EQ(items(pm->getPresetList()), (std::vector<std::string>{"x"}));
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:x"}}}));

    other.release();
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    cancelEdit(pm->getBankList());
    drain();
    EXPECT_EQ(ranError(pm), "");
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:x"}}, {"New Bank", {}}}));
}

// A manager that goes while its stores wait for another process's lock:
// nothing crashes, the stores go on and the record gets the changes.
TEST_F(LibraryStoreTest, AManagerGoneWhileItsStoresWaitLeavesThemStored)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = storingManager();
    COtherWriter other(recordPath());
    ASSERT_TRUE(other.isHeld());
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    CObject::destroy(pm);
    other.release();
    drain();
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:x"}}, {"New Bank", {}}, {"New Bank", {}}}));
}

// A manager that goes before its refused store answers (its window or the
// editor closed meanwhile): the refusal is not lost unsaid; it is listed
// for the next window of the editor to say.
TEST_F(LibraryStoreTest, ARefusalAnsweredAfterTheManagerWentIsListedForTheUser)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = storingManager();
    for (CAppData::CRefused& r : CAppData::local()->takeRefused())
        CError::release(r.error);
    CAppData::local()->setLockTimeoutMs(200);
    COtherWriter other(recordPath());
    ASSERT_TRUE(other.isHeld());
    addBankAndDeletePreset(pm);
    CObject::destroy(pm);
    {
        LogCapture log;
        drain();
    }
    other.release();
    EXPECT_TRUE(CAppData::hasRefused()) << "the refusal went unsaid";
    std::vector<CAppData::CRefused> refused = CAppData::local()->takeRefused();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.front().record.toStdString(), recordPath().toStdString());
    EXPECT_EQ(refused.front().error->kind, CError::Kind::Busy);
    for (CAppData::CRefused& r : refused)
        CError::release(r.error);
    EXPECT_EQ(fileRecord(), record({{"A", {"v03a:x"}}}));
}

// What the library's teardown (its exit handler) does first: it waits for
// the stores on their way, which another writer still holds up, and they
// all reach the record.
TEST_F(LibraryStoreTest, TheTeardownsFlushStoresTheChangesOnTheirWay)
{
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = storingManager();
    auto other = std::make_unique<COtherWriter>(recordPath());
    ASSERT_TRUE(other->isHeld());
    for (int i = 0; i < 3; ++i)
        EXPECT_OK(pm->runEvent(CString("bank-add")));
    cancelEdit(pm->getBankList());
    frame();
    std::thread letGo([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->release();
    });
    CLibraryStoreQueue::flush();
    letGo.join();
    CBuffer stored;
    CAppData::local()->readData(CString(storeName.c_str()), stored, CAppData::kTypePresetList, /*reload=*/true);
    EXPECT_EQ(stored, record({{"A", {"v03a:x"}}, {"New Bank", {}}, {"New Bank", {}}, {"New Bank", {}}}));
    drain();
}

// Banks a view stops showing that nothing else holds (a long bank's
// thousands of presets) are freed on the library's worker, not on the GUI
// thread; banks another view still shows are freed by neither.
TEST_F(LibraryStoreTest, BanksNoViewHoldsAreFreedOffTheGuiThread)
{
    // A store starts the worker.
    writeRecord(record({{"A", {"v03a:x"}}}));
    CPresetManager* pm = storingManager();
    EXPECT_OK(pm->runEvent(CString("bank-add")));
    drain();
    struct CFreed {
        std::mutex mutex;
        std::vector<std::thread::id> on;
    };
    auto freed = std::make_shared<CFreed>();
    const auto banks = [&freed] {
        return CSharedBankList::CShared(new CAudioPresetBankList, [freed](const CAudioPresetBankList* list) {
            {
                std::lock_guard<std::mutex> lock(freed->mutex);
                freed->on.push_back(std::this_thread::get_id());
            }
            delete list;
        });
    };
    CSharedBankList::CShared kept = banks();
    {
        CSharedBankList view;
        view.share(banks());
        view.share(kept); // the first banks' last holder goes
        auto gone = std::make_unique<CSharedBankList>();
        gone->share(banks());
        gone.reset(); // and a view's own
    }
    CLibraryStoreQueue::flush();
    drain();
    std::lock_guard<std::mutex> lock(freed->mutex);
    ASSERT_EQ(freed->on.size(), 2u) << "the banks still held stay";
    for (const std::thread::id on : freed->on)
        EXPECT_NE(on, std::this_thread::get_id());
}

// An answer whose delivery never ran (posted to a loop that went, as a
// test's loop goes between tests) does not keep later answers from theirs.
TEST_F(LibraryStoreTest, AnAnswerLeftUndeliveredHoldsBackNoLaterAnswer)
{
    class CMarkJob : public CLibraryStoreQueue::CJob {
    public:
        explicit CMarkJob(bool& done) : done_(done) {}
        CError* store() override { return nullptr; }
        void done(CError*) override { done_ = true; }

    private:
        bool& done_;
    };
    bool firstDone = false, laterDone = false;
    {
        CTestMainLoop gone;
        CMainLoop* fixtureLoop = CMainLoop::setInstance(&gone);
        CLibraryStoreQueue::submit(std::make_unique<CMarkJob>(firstDone));
        CLibraryStoreQueue::flush();
        CMainLoop::setInstance(fixtureLoop);
    }
    CLibraryStoreQueue::submit(std::make_unique<CMarkJob>(laterDone));
    CLibraryStoreQueue::flush();
    frame();
    EXPECT_TRUE(laterDone);
    EXPECT_TRUE(firstDone) << "delivered with the later one";
    EXPECT_EQ(CLibraryStoreQueue::pending(), 0u);
}

// What waits for the stores on its way runs once those have answered, not
// after jobs submitted later: a menu's read is not held back by a store
// made after it asked, however slow that store is.
TEST_F(LibraryStoreTest, WhatWaitsForTheStoresOnTheirWayWaitsForNoLaterStore)
{
    std::promise<void> letGo;
    std::shared_future<void> gate = letGo.get_future().share();
    std::atomic<bool> laterStarted{false};
    bool ran = false;
    CLibraryStoreQueue::submit(std::make_unique<CLibraryJobOf>([] {}));
    CLibraryStoreQueue::afterStores([&ran] { ran = true; });
    EXPECT_FALSE(ran) << "a store is on its way";
    CLibraryStoreQueue::submit(std::make_unique<CLibraryJobOf>([&laterStarted, gate] {
        laterStarted = true;
        gate.wait();
    }));
    // The worker starts the later job once the first one's answer is posted.
    while (!laterStarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame();
    EXPECT_TRUE(ran) << "the store it waited for has answered";
    EXPECT_EQ(CLibraryStoreQueue::pending(), 1u);
    letGo.set_value();
    drain();
    EXPECT_EQ(CLibraryStoreQueue::pending(), 0u);

    // Asked while none is on its way: at once.
    ran = false;
    CLibraryStoreQueue::afterStores([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

// Closing the manager while another process holds the selection record's
// lock returns at once: the selection waits for the lock on the library's
// worker, a manager opened meanwhile shows it, and it is stored once the
// lock is free.
TEST_F(LibraryStoreTest, ClosingTheManagerWaitsForNoOtherProcessOnTheSelection)
{
    writeRecord(record({{"A", {"v03a:x", "v03a:y"}}}));
    CPresetManager* pm = storingManager();
    select(pm->getPresetList(), 1);
    const CString name(CPresetManager::kSelectionRecord);
    COtherWriter other(CString::concat(CAppData::local()->getPrimaryFolder(), name));
    ASSERT_TRUE(other.isHeld());
    LogCapture log;
    CObject::destroy(pm);
    EXPECT_NE(CAppData::readString(CAppData::local(), name, CString()).toStdString(), "2 1")
        << "closing waited for the lock";
    EXPECT_TRUE(log.texts.empty());

    CPresetManager* again = manager("again");
    EXPECT_EQ(again->selectedBankItem(), CPresetManager::kFixedBankItems);
    EXPECT_EQ(again->selectedPresetItem(), 1) << "the selection on its way";

    other.release();
    drain();
    EXPECT_TRUE(log.texts.empty());
    CBuffer fromFile;
    CAppData::local()->readData(name, fromFile, CAppData::kTypeString, /*reload=*/true);
    EXPECT_EQ(CAppData::readString(CAppData::local(), name, CString()).toStdString(), "2 1")
        << "stored once the lock is free";
}

} // namespace
} // namespace zel::test
