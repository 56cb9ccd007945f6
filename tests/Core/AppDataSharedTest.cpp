// Records that several processes change on one settings folder: each
// process is a store of its own here (its own record cache) over the same
// folder. A change is made on the record as the folder holds it, under the
// record's lock; a change made elsewhere reaches the listeners when looked
// for.

#include "AppDataFixture.h"

#include "Core/CRecordLock.h"
#include "support/sys/FailingSystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace zel::test::appdata {
namespace {

constexpr uint32_t kList = CAppData::kTypePresetList;

// An edit that appends `more` to the record's text.
CAppData::CRecordEdit appending(const std::string& more)
{
    return [more](CBuffer& content, bool& changed) -> CError* {
        content.append(more.data(), uint32_t(more.size()));
        changed = true;
        return nullptr;
    };
}

class AppDataShared : public AppData {
protected:
    std::string recordPath(const char* name) const { return localFolder() + name; }
};

// About the preset library's record decoded.
constexpr uint32_t kBigRecordBytes = 14u << 20;

// A worker thread that changes the record `name` of a store with the edit
// `editFor` gives for each change (0, 1, ...), until it is destroyed or a
// change fails.
class CRecordWorker {
public:
    using CEditFor = std::function<CAppData::CRecordEdit(int change)>;

    CRecordWorker(CAppData& store, const char* name, CEditFor editFor)
        : thread_([this, &store, name, editFor = std::move(editFor)] { run(store, CString(name), editFor); })
    {
    }
    ~CRecordWorker() { stop(); }
    CRecordWorker(const CRecordWorker&) = delete;
    CRecordWorker& operator=(const CRecordWorker&) = delete;

    int changes() const { return changes_; }
    bool working() const { return working_; }

    // Lets the change under way end and stops the worker.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // Waits until the worker made `count` changes or stopped.
    void waitForChanges(int count) const
    {
        while (changes_ < count && working_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    void run(CAppData& store, const CString& name, const CEditFor& editFor)
    {
        while (!stop_) {
            CError* err = store.updateData(name, kList, nullptr, editFor(changes_));
            const bool failed = err != nullptr;
            EXPECT_OK(err);
            if (failed)
                break;
            ++changes_;
        }
        working_ = false;
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> working_{true};
    std::atomic<int> changes_{0};
    std::thread thread_; // last: runs once the fields are there
};

// The change of the big record "library": one byte a change.
CAppData::CRecordEdit bigRecordEdit(int change)
{
    const uint32_t at = uint32_t(change) * 4099u % kBigRecordBytes;
    return [at](CBuffer& content, bool& changed) {
        if (content.size() != kBigRecordBytes) {
            content.setSize(kBigRecordBytes);
            std::memset(content.data(), 'p', kBigRecordBytes);
        }
        content[at] ^= 1;
        changed = true;
        return static_cast<CError*>(nullptr);
    };
}

// The durations (seconds) of reads of the record "small" of `store`, one
// every 200 microseconds (a frame's read is short, and a read that the
// scheduler interrupts is rare), from the worker's second change to the
// worker's `changes` more.
std::vector<double> readsWhileChanging(CAppData& store, const CRecordWorker& worker, int changes)
{
    using Clock = std::chrono::steady_clock;
    worker.waitForChanges(2); // the first changes make the record
    std::vector<double> seconds;
    const int end = worker.changes() + changes;
    while (worker.changes() < end && worker.working()) {
        CBuffer out;
        const Clock::time_point start = Clock::now();
        store.readData(CString("small"), out, kStr, /*reload=*/false);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_FALSE(out.isEmpty());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return seconds;
}

// The `rank`-th longest of `seconds` (1: the longest).
double longest(std::vector<double> seconds, size_t rank)
{
    if (seconds.size() < rank)
        return 0.0;
    std::nth_element(seconds.begin(), seconds.begin() + ptrdiff_t(rank - 1), seconds.end(), std::greater<>());
    return seconds[rank - 1];
}

TEST_F(AppDataShared, AnUpdateIsMadeOnWhatAnotherProcessWroteSinceTheCachedRead)
{
    auto first = makeLocal();
    auto second = makeLocal();
    ASSERT_OK(first->updateData(CString("list"), kList, nullptr, appending("a")));
    EXPECT_EQ(readRecord(*second, "list", kList), "a");
    ASSERT_OK(second->updateData(CString("list"), kList, nullptr, appending("b")));
    // `first` still caches "a"; its change goes onto "ab".
    EXPECT_EQ(readRecord(*first, "list", kList), "a");
    Heard heard;
    CAppData::addListener(&heard, first.get(), CString("list"));
    int sender = 0;
    ASSERT_OK(first->updateData(CString("list"), kList, &sender, appending("c")));
    EXPECT_EQ(readRecord(*first, "list", kList), "abc");
    EXPECT_EQ(readFile(recordPath("list")), blockOf(kList, "abc"));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.sender, &sender);
    CUpdateNotifier::addListener(&heard, nullptr, 0);

    // An edit that changes nothing writes nothing and tells nobody.
    Heard quiet;
    CAppData::addListener(&quiet, second.get(), CString("list"));
    ASSERT_OK(second->updateData(CString("list"), kList, nullptr, [](CBuffer& content, bool& changed) -> CError* {
        EXPECT_EQ(text(content), "abc") << "the edit sees the record as the folder holds it";
        changed = false;
        return nullptr;
    }));
    EXPECT_EQ(quiet.calls, 1) << "only the change found on the way: its cache held \"ab\"";
    CUpdateNotifier::addListener(&quiet, nullptr, 0);
}

// The record another process changed is read once by the update that
// finds it so: its file opened and inflated once, not looked into first and
// then read again (a library's record is megabytes, and on a busy machine
// each pass over it delays the user's change).
TEST_F(AppDataShared, AnUpdateReadsTheFileAnotherProcessChangedOnce)
{
    auto first = makeLocal();
    auto second = makeLocal();
    ASSERT_OK(first->updateData(CString("list"), kList, nullptr, appending("a")));
    ASSERT_OK(second->updateData(CString("list"), kList, nullptr, appending("b")));
    {
        const CFailingSystemCall opens(CFailingSystemCall::Call::Open, CFailingSystemCall::kCountOnly, "/list",
                                       CFailingSystemCall::Match::EndsWith);
        ASSERT_OK(first->updateData(CString("list"), kList, nullptr, appending("c")));
        EXPECT_EQ(opens.failures(), 1) << "times the record's file was opened";
    }
    EXPECT_EQ(readRecord(*first, "list", kList), "abc");
    EXPECT_EQ(readFile(recordPath("list")), blockOf(kList, "abc"));
}

// A writer that holds the record's lock keeps every other one out: the
// update waits, then fails with an error and changes nothing; a whole write
// fails like a file that cannot be written (logged, kept in the process,
// tried again by the next write).
TEST_F(AppDataShared, WhileAnotherWriterHoldsTheLockNothingIsWritten)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("a")));
    CAppData::writeString(store.get(), CString("winpos"), CString("1 2"), nullptr);
    const std::string listBefore = readFile(recordPath("list"));
    const std::string winposBefore = readFile(recordPath("winpos"));
    store->setLockTimeoutMs(20);
    Heard heard;
    CAppData::addListener(&heard, store.get(), CString("list"));
    {
        CRecordLock other;
        ASSERT_OK(other.acquire(CString::fromUtf8(recordPath("list"))));
        CRecordLock otherWinpos;
        ASSERT_OK(otherWinpos.acquire(CString::fromUtf8(recordPath("winpos"))));
        EXPECT_ERROR(store->updateData(CString("list"), kList, nullptr, appending("b")),
                     "The settings record '" + recordPath("list") + "' stayed locked by another writer that made no progress for 20 ms.");
        EXPECT_EQ(heard.calls, 0);
        EXPECT_EQ(readRecord(*store, "list", kList), "a");
        EXPECT_EQ(readFile(recordPath("list")), listBefore);

        CAppData::writeString(store.get(), CString("winpos"), CString("3 4"), nullptr);
        EXPECT_FALSE(log.texts.empty());
        EXPECT_EQ(readFile(recordPath("winpos")), winposBefore);
        EXPECT_EQ(CAppData::readString(store.get(), CString("winpos"), CString()), "3 4");
        log.texts.clear();
    }
    CAppData::writeString(store.get(), CString("winpos"), CString("5 6"), nullptr);
    EXPECT_EQ(readFile(recordPath("winpos")), blockOf(kStr, streamString("5 6")));
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("b")));
    EXPECT_EQ(readFile(recordPath("list")), blockOf(kList, "ab"));
    CUpdateNotifier::addListener(&heard, nullptr, 0);
}

// A holder whose work goes on (it marks its progress) is waited for however
// long it takes, longer than the time-out; one that stops marking is given
// up on once it showed no progress for the time-out, not before.
TEST_F(AppDataShared, AWriterWaitsWhileTheHolderMakesProgressAndGivesUpOnlyOnceItStalls)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("a")));
    const CString record = CString::fromUtf8(recordPath("list"));
    constexpr int32_t kTimeoutMs = 1500;
    constexpr auto kWorkFor = std::chrono::milliseconds(2 * kTimeoutMs);
    store->setLockTimeoutMs(kTimeoutMs);
    struct Row {
        const char* label;
        bool stallsAfterWork;
    } rows[] = {{"the holder works on, then lets go", false}, {"the holder works, then stalls", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::atomic<bool> holds{false};
        std::atomic<bool> working{true};
        std::atomic<bool> done{false};
        std::thread holder([&] {
            CRecordLock lock;
            if (CError* err = lock.acquire(record)) {
                CError::logAndRelease(err);
                return;
            }
            const CRecordLock::CWork work(lock);
            holds = true;
            const auto until = std::chrono::steady_clock::now() + kWorkFor;
            while (std::chrono::steady_clock::now() < until) {
                CRecordLock::workGoesOn();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            working = false;
            // Stalled: the lock held, no progress, until the waiter gave up.
            while (r.stallsAfterWork && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!holds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CError* err = store->updateData(CString("list"), kList, nullptr, appending("b"));
        const bool workWasOver = !working;
        done = true;
        holder.join();
        EXPECT_TRUE(workWasOver) << "the waiter gave up while the holder's work went on";
        if (r.stallsAfterWork) {
            EXPECT_ERROR(err, "The settings record '" + recordPath("list") +
                                      "' stayed locked by another writer that made no progress for 1500 ms.");
        } else {
            EXPECT_OK(err);
        }
    }
    EXPECT_EQ(readRecord(*store, "list", kList), "ab");
}

// Writers take a record's lock in turn: one that changes the record over
// and over (a worker) lets a waiting writer in after its change instead of
// taking the lock again before the waiting one wakes, change after change.
TEST_F(AppDataShared, AWriterComingBackForTheLockGoesBehindOneWaiting)
{
    auto busy = makeLocal();
    auto other = makeLocal();
    // Big enough that a change holds the lock for a while.
    busy->writeData(CString("list"), bytes(std::string(256 * 1024, '.')), nullptr, kList);
    CRecordWorker worker(*busy, "list", [](int) { return appending("x"); });
    worker.waitForChanges(2);
    // The worker's changes made while one of the other writer's waited.
    std::vector<int> passed;
    for (int i = 0; i < 20 && worker.working(); ++i) {
        const int before = worker.changes();
        EXPECT_OK(other->updateData(CString("list"), kList, nullptr, appending("y")));
        passed.push_back(worker.changes() - before);
    }
    ASSERT_TRUE(worker.working());
    worker.stop();
    // The change under way when it came, with room for a scheduler that lets
    // the waiting writer sleep through its turn; taking the lock as it came,
    // one wait saw a hundred of them and more.
    std::string seen;
    for (int n : passed)
        seen += std::to_string(n) + " ";
    EXPECT_LE(*std::max_element(passed.begin(), passed.end()), 3) << "the worker's changes during each wait: " << seen;
    const std::string last = readRecord(*busy, "list", kList);
    EXPECT_EQ(std::count(last.begin(), last.end(), 'y'), 20);
    EXPECT_EQ(std::count(last.begin(), last.end(), 'x'), worker.changes());
}

// A lock file replaced while a writer waits on it (deleted, and a newcomer
// made a new one and locked it): the waiter, once the old file's holder lets
// go, must not take the old file's lock beside the newcomer; it waits for the
// one at the path. The newcomer's file is locked before it takes the path,
// so that the path never names a free lock the waiter could take first.
TEST_F(AppDataShared, AWriterWaitingOnALockFileThatIsReplacedWaitsForTheOneAtThePath)
{
    auto store = makeLocal();
    ASSERT_OK(store->updateData(CString("list"), kList, nullptr, appending("a")));
    const CString record = CString::fromUtf8(recordPath("list"));
    const std::string lockFile = recordPath("list") + CRecordLock::kSuffix;
    const std::string freshFile = lockFile + ".new";
    CRecordLock first;
    ASSERT_OK(first.acquire(record));
    const int newcomer = ::open(freshFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(newcomer, 0);
    ASSERT_EQ(::flock(newcomer, LOCK_EX | LOCK_NB), 0);
    std::atomic<bool> waiterHolds{false};
    CRecordLock waiter;
    CError* waiterErr = nullptr;
    std::thread waiting([&] {
        waiterErr = waiter.acquire(record, 5000);
        waiterHolds = waiterErr == nullptr;
    });
    // No ASSERT from here to the join: the waiter must be let go first.
    // The waiter has the old file open and is trying it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(::rename(freshFile.c_str(), lockFile.c_str()), 0);
    first.release();
    // Tries of the old file's free lock come every few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(waiterHolds.load()) << "two writers hold the record's lock";
    ::close(newcomer);
    waiting.join();
    EXPECT_OK(waiterErr);
    EXPECT_TRUE(waiterHolds.load());
}

// The look for changes made elsewhere: what each step makes it find.
TEST_F(AppDataShared, ReloadIfChangedFindsOnlyContentWrittenElsewhere)
{
    auto mine = makeLocal();
    auto other = makeLocal();
    Heard heard;
    CAppData::addListener(&heard, mine.get(), CString("list"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool found;
        const char* content;
    } steps[] = {
        {"nothing there", [] {}, false, ""},
        {"the other process writes it", [&] { ASSERT_OK(other->updateData(CString("list"), kList, nullptr, appending("a"))); }, true, "a"},
        {"nothing new", [] {}, false, "a"},
        {"this process writes it", [&] { ASSERT_OK(mine->updateData(CString("list"), kList, nullptr, appending("b"))); }, false, "ab"},
        {"the other process writes it again", [&] { ASSERT_OK(other->updateData(CString("list"), kList, nullptr, appending("c"))); }, true, "abc"},
        {"the same bytes written again", [&] { other->writeData(CString("list"), bytes("abc"), nullptr, kList); }, false, "abc"},
        {"the file goes", [&] { ::unlink(recordPath("list").c_str()); }, false, "abc"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        heard.calls = 0;
        EXPECT_EQ(mine->reloadIfChanged(CString("list"), kList), step.found);
        EXPECT_EQ(heard.calls, step.found ? 1 : 0);
        if (step.found) {
            EXPECT_EQ(heard.sender, nullptr);
        }
        EXPECT_EQ(readRecord(*mine, "list", kList), step.content);
    }
    CUpdateNotifier::addListener(&heard, nullptr, 0);
}

// Two processes writing the editor's records by turns, each record its own
// key: every last value of either survives.
TEST_F(AppDataShared, TwoWritersOnDifferentRecordsBothSurvive)
{
    auto first = makeLocal();
    auto second = makeLocal();
    struct Row {
        const char* record;
        uint32_t type;
        const char* byFirst;
        const char* bySecond;
    } rows[] = {
        {"winpos-plugin-preset-manager", kStr, "10 20", "30 40"},
        {"winpos-uicolor-presets", kStr, "1 1", "2 2"},
        {"ui-shadows", kStr, "on", "off"},
        {"preset-manager-selection", kStr, "2 0", "3 1"},
        {"default-preset", CAppData::kTypePreset, "preset of first", "preset of second"},
        {"shared-banks", kList, "banks of first", "banks of second"},
        {"uicolor-banks", kList, "schemes of first", "schemes of second"},
    };
    // Row i is written by the first writer when i is even, else by the
    // second, each after reading every record into its cache.
    for (size_t i = 0; i < std::size(rows); ++i) {
        CAppData& writer = i % 2 == 0 ? *first : *second;
        const Row& row = rows[i];
        for (const Row& each : rows)
            readRecord(writer, each.record, each.type);
        const std::string value = i % 2 == 0 ? row.byFirst : row.bySecond;
        if (row.type == kList)
            ASSERT_OK(writer.updateData(CString(row.record), row.type, nullptr, [&](CBuffer& content, bool& changed) -> CError* {
                content = bytes(value);
                changed = true;
                return nullptr;
            }));
        else
            writer.writeData(CString(row.record), bytes(value), nullptr, row.type);
    }
    auto reader = makeLocal();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].record);
        EXPECT_EQ(readRecord(*reader, rows[i].record, rows[i].type), i % 2 == 0 ? rows[i].byFirst : rows[i].bySecond);
    }
    EXPECT_TRUE(log.texts.empty());
}

// A read of one record never waits for a change of another one of the same
// store, however big (the preset library's worker changes a 14 MB record
// while the GUI thread reads the bank list every frame): the record is
// copied, checked and compressed without the store's mutex. The same reads
// while the same worker changes the record of another store over the same
// folder (its own mutex: the same load on the machine) are the measure.
// A read that waits for a change waits for every one of them (milliseconds,
// against microseconds); a read the scheduler interrupts is rare, so the
// reads compared are those at a rank that such reads do not reach.
TEST_F(AppDataShared, AReadOfOneRecordDoesNotWaitForAChangeOfABigOne)
{
    auto mine = makeLocal();
    auto other = makeLocal();
    CAppData::writeString(mine.get(), CString("small"), CString("bank list"), nullptr);
    constexpr int kChanges = 8;
    // Reads that wait for the changes wait for each of them, most of them
    // twice (the content taken, then the new content cached).
    constexpr size_t kRank = kChanges / 2;
    std::vector<double> alone;
    {
        CRecordWorker worker(*other, "library", bigRecordEdit);
        alone = readsWhileChanging(*mine, worker, kChanges);
    }
    std::vector<double> beside;
    {
        CRecordWorker worker(*mine, "library", bigRecordEdit);
        beside = readsWhileChanging(*mine, worker, kChanges);
    }
    const double measure = longest(alone, kRank);
    const double read = longest(beside, kRank);
    std::printf("reads of a small record while a 14 MB one changes: %zu and %zu reads; at rank %zu %.3f ms on another "
                "store, %.3f ms on the same store (x%.1f); longest %.3f and %.3f ms\n",
                alone.size(), beside.size(), kRank, measure * 1e3, read * 1e3, read / measure, longest(alone, 1) * 1e3,
                longest(beside, 1) * 1e3);
    ASSERT_GT(measure, 0.0);
    // 0.7 to 3.3 times seen on a loaded machine; thousands of times when
    // the reads wait for the changes.
    EXPECT_LT(read, 20.0 * measure) << "a read waited for a change of another record of the store";
    auto reader = makeLocal();
    CBuffer library;
    reader->readData(CString("library"), library, kList, false);
    EXPECT_EQ(library.size(), kBigRecordBytes);
}

} // namespace
} // namespace zel::test::appdata
