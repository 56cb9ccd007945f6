#include "Core/CThread.h"
#include "Core/CWorkerThreadPool.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace zel {
namespace {

using test::errorLines;
using test::LogCapture;

// Counts the signals it receives until it is stopped.
class SignalCounter : public CThread {
public:
    using CThread::CThread;
    ~SignalCounter() override { stopThread(); }
    CError* run() override
    {
        while (waitSignal())
            ++signals;
        return nullptr;
    }
    std::atomic<int> signals{0};
};

TEST(Thread, StartStopAndRestart)
{
    SignalCounter thread;
    EXPECT_FALSE(thread.isRunning());
    thread.stopThread(); // not running: nothing happens
    ASSERT_OK(thread.runThread(false));
    EXPECT_TRUE(thread.isRunning());

    CError* e = thread.runThread(false);
    EXPECT_EQ(errorLines(e), (std::vector<std::string>{"Thread is already running.", "Core/CThread( 38 )"}));
    CError::release(e);
    EXPECT_TRUE(thread.isRunning());

    thread.signal();
    thread.stopThread();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_LE(thread.signals.load(), 1);

    ASSERT_OK(thread.runThread(false)); // a stopped thread starts again
    thread.stopThread();
}

TEST(Thread, SignalBeforeWaitIsKept)
{
    SignalCounter thread; // never started: this thread plays its part
    thread.signal();
    EXPECT_TRUE(thread.waitSignal()); // returns at once
}

TEST(Thread, HighPriorityStartsOrReportsTheRefusal)
{
    SignalCounter thread;
    CError* e = thread.runThread(true);
    if (e != nullptr) { // the system may refuse real-time scheduling
        EXPECT_EQ(errorLines(e), (std::vector<std::string>{"Error creating thread.", "Core/CThread( 92 )"}));
        EXPECT_FALSE(thread.isRunning());
        CError::release(e);
    } else {
        EXPECT_TRUE(thread.isRunning());
    }
}

// A background thread below the GUI thread: lower by its steps, and under
// the batch policy, so that its wake-ups never preempt a running thread.
TEST(Thread, ALoweredThreadRunsAsABatchBelowNormal)
{
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    int policy = -1, nice = 0;
    std::thread lowered([&] {
        CThread::lowerOwnPriority(5);
        policy = ::sched_getscheduler(0);
        errno = 0;
        nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    });
    lowered.join();
    EXPECT_EQ(policy, SCHED_BATCH);
    if (processNice <= 5) { // a nicer process stays where it is, unless privileged
        EXPECT_EQ(nice, 5);
    }
    // Only the calling thread changed.
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(::gettid())), processNice);
}

TEST(Thread, NamesAreRegisteredWhileRunning)
{
    SignalCounter named(CString("audio-helper")), unnamed;
    ASSERT_OK(named.runThread(false));
    ASSERT_OK(unnamed.runThread(false));
    EXPECT_EQ(CThread::getThreadName(named.handle()), "audio-helper");
    EXPECT_TRUE(CThread::getThreadName(unnamed.handle()).isEmpty());
    uint64_t handle = named.handle();
    named.stopThread();
    EXPECT_TRUE(CThread::getThreadName(handle).isEmpty());

    CThread::registerName(12345, "x");
    CThread::registerName(12345, "y");
    EXPECT_EQ(CThread::getThreadName(12345), "y");
    CThread::unregisterName(12345);
    CThread::unregisterName(12345);
    EXPECT_TRUE(CThread::getThreadName(12345).isEmpty());
}

class FailingBody : public CThread {
public:
    CError* run() override
    {
        return CError::add(nullptr, "/s/Sources/Core/CBody.cpp", 3, CString::empty(), "@zelstr_A_b_C Body failed.");
    }
};

TEST(Thread, BodyErrorEndsInTheFailureReport)
{
    LogCapture log;
    FailingBody thread;
    ASSERT_OK(thread.runThread(false));
    thread.stopThread();
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Body failed.", "Core/CBody( 3 )"}));
}

// A task that records which worker ran it and can fail or take a while.
class ProbeTask : public CWorkerThread {
public:
    ProbeTask(std::atomic<int>& runs, std::atomic<int>& deleted, const char* failure = nullptr, int sleepMs = 0)
        : runs_(runs), deleted_(deleted), failure_(failure), sleepMs_(sleepMs)
    {
    }
    ~ProbeTask() override { ++deleted_; }
    CError* run() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
        ranOn = thread;
        ++runs_;
        return failure_ ? CError::add(nullptr, "/s/Sources/Core/CTask.cpp", 9, CString::empty(), failure_) : nullptr;
    }
    CPersistentThread* ranOn = nullptr;

private:
    std::atomic<int>& runs_;
    std::atomic<int>& deleted_;
    const char* failure_;
    int sleepMs_;
};

class WorkerPool : public ::testing::Test {
protected:
    void SetUp() override { CWorkerThreadPool::deleteIdleWorkers(); }
    void TearDown() override
    {
        CWorkerThreadPool::deleteIdleWorkers();
        EXPECT_EQ(CPersistentThread::liveCount(), 0); // every worker thread has ended
    }
    ProbeTask* task(const char* failure = nullptr, int sleepMs = 0)
    {
        return new ProbeTask(runs, deleted, failure, sleepMs);
    }
    std::atomic<int> runs{0}, deleted{0};
};

TEST_F(WorkerPool, SecondPoolRunsOnTheSameWorkers)
{
    std::set<CPersistentThread*> first, second;
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 3; ++i)
            ASSERT_OK(pool.addTask(task()));
        for (int i = 0; i < pool.count(); ++i)
            pool.thread(i)->start();
        EXPECT_OK(pool.run(false));
        EXPECT_EQ(runs.load(), 3);
        for (int i = 0; i < pool.count(); ++i) {
            EXPECT_EQ(static_cast<ProbeTask*>(pool.thread(i)->task)->ranOn, pool.thread(i));
            EXPECT_EQ(CThread::getThreadName(pool.thread(i)->handle()), "worker-thread");
            first.insert(pool.thread(i));
        }
    }
    EXPECT_EQ(deleted.load(), 3);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 3);
    EXPECT_EQ(CPersistentThread::liveCount(), 3);
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 3; ++i)
            ASSERT_OK(pool.addTask(task()));
        EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
        EXPECT_OK(pool.run(true)); // starts what was not started
        for (int i = 0; i < pool.count(); ++i)
            second.insert(pool.thread(i));
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(runs.load(), 6);
    EXPECT_EQ(CPersistentThread::liveCount(), 3); // no thread was created
}

TEST_F(WorkerPool, ReturnedErrorIsNotReportedAgain)
{
    LogCapture log;
    {
        CWorkerThreadPool pool;
        ASSERT_OK(pool.addTask(task()));
        ASSERT_OK(pool.addTask(task("@zelstr_T_run_F Task failed.")));
        ASSERT_OK(pool.addTask(task()));
        CError* e = pool.run(true);
        EXPECT_EQ(errorLines(e),
                  (std::vector<std::string>{"Task failed.", "Core/CTask( 9 )", "Core/CWorkerThreadPool( 52 )"}));
        CError::release(e);
    }
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(deleted.load(), 3);
}

TEST_F(WorkerPool, ErrorsAreLoggedWithoutReturnErrors)
{
    LogCapture log;
    CWorkerThreadPool pool;
    ASSERT_OK(pool.addTask(task("@zelstr_T_run_F First.")));
    ASSERT_OK(pool.addTask(task("@zelstr_T_run_F Second.")));
    EXPECT_OK(pool.run(false));
    std::multiset<std::string> logged(log.texts.begin(), log.texts.end());
    EXPECT_EQ(logged.count("First."), 1u);
    EXPECT_EQ(logged.count("Second."), 1u);
    EXPECT_EQ(logged.count("Core/CTask( 9 )"), 2u);
}

TEST_F(WorkerPool, RunAllWaitsForEveryTaskAndKeepsTheFirstError)
{
    LogCapture log;
    CWorkerThreadPool pool;
    ASSERT_OK(pool.addTask(task("@zelstr_T_run_F Fast failure.")));
    ASSERT_OK(pool.addTask(task(nullptr, 50)));
    ASSERT_OK(pool.addTask(task("@zelstr_T_run_F Slow failure.", 50)));
    CError* e = pool.runAll(true);
    EXPECT_EQ(runs.load(), 3); // all finished, however long they took
    ASSERT_NE(e, nullptr);
    std::string first = errorLines(e)[0];
    EXPECT_TRUE(first == "Fast failure." || first == "Slow failure.") << first;
    EXPECT_EQ(errorLines(e).back(), "Core/CWorkerThreadPool( 52 )");
    CError::release(e);
    // The other error went to the log.
    EXPECT_EQ(log.texts.size(), 2u);
}

TEST_F(WorkerPool, RunAllWithoutWaitingOnlyStarts)
{
    {
        CWorkerThreadPool pool;
        ASSERT_OK(pool.addTask(task(nullptr, 20)));
        ASSERT_OK(pool.addTask(task(nullptr, 20)));
        EXPECT_OK(pool.runAll(false));
    } // the destructor waits for them
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(deleted.load(), 2);
}

// An owner that has done all the shared work itself takes back the starts its
// workers have not woken for: those tasks never run, those workers never
// report to the finished pool, and they serve the next pool as before.
TEST_F(WorkerPool, AStartTakenBackBeforeItsWorkerWakesNeverRuns)
{
    constexpr int kTasks = 2;
    int takenBack = 0;
    // A start is usually taken back before the worker wakes; keep trying on
    // a loaded machine until one was.
    for (int round = 0; round < 200 || (takenBack == 0 && round < 5000); ++round) {
        const int runsBefore = runs.load();
        int withdrawn = 0;
        {
            CWorkerThreadPool pool;
            for (int i = 0; i < kTasks; ++i)
                ASSERT_OK(pool.addTask(task()));
            pool.startTasks();
            withdrawn = pool.withdrawUnbegun();
            EXPECT_EQ(pool.withdrawUnbegun(), 0); // nothing is taken back twice
            EXPECT_OK(pool.run(true));
            EXPECT_EQ(runs.load() - runsBefore + withdrawn, kTasks) << "round " << round;
        }
        takenBack += withdrawn;
    }
    EXPECT_GT(takenBack, 0);
    const int runsBefore = runs.load();
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < kTasks; ++i)
            ASSERT_OK(pool.addTask(task()));
        EXPECT_OK(pool.run(true));
    }
    EXPECT_EQ(runs.load() - runsBefore, kTasks); // each runs once: no start was left pending
    EXPECT_EQ(CPersistentThread::liveCount(), kTasks);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), kTasks);
}

TEST_F(WorkerPool, UnstartedTasksAreDeletedUnrun)
{
    {
        CWorkerThreadPool pool;
        ASSERT_OK(pool.addTask(task()));
    }
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 1);
}

} // namespace
} // namespace zel
