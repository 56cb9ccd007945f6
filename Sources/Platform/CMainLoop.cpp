#include "Platform/CMainLoop.h"

#include "Platform/CLinuxMainLoop.h"
#include "Platform/CMainLoopPost.h"
#include "Platform/CServiceSlot.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace zel {

CMainLoop::CMainLoop() = default;

CMainLoop::~CMainLoop() = default;

namespace {

constinit CServiceSlot<CMainLoop, CLinuxMainLoop> gLoop;
// Held while the instance is replaced or released, and by a post of another
// thread from finding the instance until its task is in.
std::mutex gLoopSwap;

// The loop whose dispatch runs timer ticks on this thread now (null: none).
thread_local const CMainLoop* tDispatching = nullptr;

// Rounds of tasks a dispatch runs after its ticks: what they posted.
constexpr int kLateRounds = 1;

std::atomic<CMainLoop::Prologue> gPrologue{nullptr};

} // namespace

CMainLoop& CMainLoop::instance()
{
    return gLoop.get();
}

CMainLoop* CMainLoop::setInstance(CMainLoop* loop)
{
    std::lock_guard<std::mutex> lock(gLoopSwap);
    return gLoop.set(loop);
}

void postToMainLoop(CLoopTask task)
{
    std::lock_guard<std::mutex> lock(gLoopSwap);
    CMainLoop::instance().post(std::move(task));
}

void CMainLoop::releaseBuiltIn()
{
    std::lock_guard<std::mutex> lock(gLoopSwap);
    gLoop.releaseBuiltIn();
}

void CMainLoop::lockPosted() const
{
    while (postedLock_.test_and_set(std::memory_order_acquire))
        __builtin_ia32_pause();
}

bool CMainLoop::postedEmpty() const
{
    lockPosted();
    bool empty = posted_.empty();
    unlockPosted();
    return empty;
}

void CMainLoop::post(CLoopTask task)
{
    lockPosted();
    bool wasEmpty = posted_.empty();
    posted_.push_back(std::move(task));
    unlockPosted();
    // Due now is the whole answer while tasks wait; rearm checks the queue
    // after its own wakeAt, so a concurrent stale answer cannot hide this.
    // A dispatch ticking on this thread takes the task before it returns
    // (and its rearm wakes the driver for what it leaves).
    if (wasEmpty && tDispatching != this)
        wakeAt(0);
}

void CMainLoop::postToNextWakeUp(CLoopTask task)
{
    // A task posted by a task of this dispatch's last round waits for the
    // next dispatch; posted from outside a dispatch, both steps wait for one.
    post([this, later = std::move(task)]() mutable { post(std::move(later)); });
}

int CMainLoop::addTimer(double intervalSeconds, Task tick, TimerId& id)
{
    int status = timerStatus();
    if (status != 0)
        return status;
    double ns = std::round(intervalSeconds * 1e9);
    uint64_t intervalNs = !(ns >= 1.0) ? 1u : ns >= 1.8e19 ? uint64_t(1.8e19) : uint64_t(ns);
    uint64_t due = nowNs() + intervalNs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        timers_.emplace(id, Timer{intervalNs, due, std::make_shared<Task>(std::move(tick))});
    }
    rearm();
    return 0;
}

void CMainLoop::removeTimer(TimerId id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_.erase(id);
    }
    rearm();
}

bool CMainLoop::hasTimer(TimerId id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

size_t CMainLoop::timerCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

void CMainLoop::rearm()
{
    // The due time is read under the wake lock, so that a late caller with a
    // stale answer cannot overwrite a newer one.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    uint64_t due = nextDueNs();
    wakeAt(due);
    // A post that found the queue empty after nextDueNs read it may have
    // called wakeAt(0) before ours; answer again for it.
    if (due != 0 && !postedEmpty())
        wakeAt(0);
}

uint64_t CMainLoop::nextDueNs() const
{
    if (!postedEmpty())
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t due = kNever;
    for (const auto& [id, timer] : timers_)
        due = std::min(due, timer.dueNs);
    return due;
}

bool CMainLoop::shortestTimer(uint64_t& intervalNs, uint64_t& dueNs) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    for (const auto& [id, timer] : timers_) {
        if (found && (timer.intervalNs > intervalNs || (timer.intervalNs == intervalNs && timer.dueNs >= dueNs)))
            continue;
        intervalNs = timer.intervalNs;
        dueNs = timer.dueNs;
        found = true;
    }
    return found;
}

void CMainLoop::runPosted(std::vector<CLoopTask>& room)
{
    lockPosted();
    room.swap(posted_);
    unlockPosted();
    size_t ran = 0;
    try {
        while (ran < room.size())
            room[ran++]();
    } catch (...) {
        requeue(room, ran);
        throw;
    }
    // Cleared with its room kept: the queue and this list trade their
    // buffers at each dispatch, so both grow to the steady state once.
    room.clear();
}

void CMainLoop::requeue(std::vector<CLoopTask>& room, size_t from)
{
    lockPosted();
    try {
        posted_.insert(posted_.begin(), std::make_move_iterator(room.begin() + std::ptrdiff_t(from)),
                       std::make_move_iterator(room.end()));
    } catch (...) {
        // No room to keep them: they go, and the caller learns of the
        // failure from the exception already on its way.
    }
    unlockPosted();
    room.clear();
}

void CMainLoop::setDispatchPrologue(Prologue prologue)
{
    gPrologue.store(prologue, std::memory_order_relaxed);
}

void CMainLoop::dispatch()
{
    if (const Prologue prologue = gPrologue.load(std::memory_order_relaxed))
        prologue();
    // However the dispatch ends (a task or a tick may throw, an allocation
    // that failed, caught by the driver), the loop is left as before it:
    // the depth and this thread's ticking loop restored, the room emptied
    // and the driver told when work is next due. Left set, a post made on
    // this thread would never wake the driver again.
    struct CScope {
        CMainLoop& loop;
        const CMainLoop* previous;
        ~CScope()
        {
            tDispatching = previous;
            if (--loop.dispatchDepth_ == 0)
                loop.due_.clear();
            try {
                loop.rearm();
            } catch (...) {
                // Work left due wakes the driver at the next post.
            }
        }
    };
    const bool outermost = dispatchDepth_++ == 0;
    const CScope scope{*this, tDispatching};
    std::vector<CLoopTask> ownTasks;
    std::vector<CLoopTask>& tasks = outermost ? running_ : ownTasks;
    runPosted(tasks);

    // The timers due now, earliest first; each ticks once even when the loop
    // fell behind by several intervals.
    const uint64_t now = nowNs();
    std::vector<std::pair<uint64_t, TimerId>> ownDue;
    std::vector<std::pair<uint64_t, TimerId>>& due = outermost ? due_ : ownDue;
    due.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, timer] : timers_)
            if (timer.dueNs <= now)
                due.emplace_back(timer.dueNs, id);
    }
    std::sort(due.begin(), due.end());
    tDispatching = this;
    for (const auto& entry : due) {
        std::shared_ptr<Task> tick;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = timers_.find(entry.second);
            if (it == timers_.end())
                continue; // removed by an earlier tick
            Timer& timer = it->second;
            timer.dueNs += timer.intervalNs;
            if (timer.dueNs <= now)
                timer.dueNs = now + timer.intervalNs;
            tick = timer.tick;
        }
        (*tick)();
    }
    // What the ticks posted (a paint a frame's tick asked for): run now,
    // without a wake-up of its own.
    for (int round = 0; round < kLateRounds && !due.empty() && !postedEmpty(); ++round)
        runPosted(tasks);
}

} // namespace zel
