/*
 * Steps a virtual clock through the due times the base loop reports, dispatching at each, and
 * stresses loop replacement against a posting thread.
 */
#include "support/CTestMainLoop.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace zel {

CTestMainLoop::CTestMainLoop() = default;

CTestMainLoop::~CTestMainLoop() = default;

int CTestMainLoop::timerStatus()
{
    ++timerRequests_;
    return failStatus_;
}

int CTestMainLoop::advance(double seconds, const CDispatchWrap& wrap)
{
    double ns = std::round(seconds * 1e9);
    // A negative or zero step leaves the target at the present time, so work already due still
    // runs.
    const uint64_t target = now_ + (ns > 0 ? uint64_t(ns) : 0u);
    int dispatches = 0;
    for (uint64_t due = nextDueNs(); due <= target; due = nextDueNs()) {
        // Overdue work must not turn the clock back. With work due at 10 and 20 ms, advancing 25
        // ms from 0 dispatches twice and ends at 25.
        if (due > now_)
            now_ = due;
        if (wrap)
            wrap([this] { dispatch(); });
        else
            dispatch();
        ++dispatches;
    }
    now_ = target;
    return dispatches;
}

int replaceLoopsWhilePosting(int loops, const std::function<void()>& post, const std::function<void()>& restore)
{
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            post();
            posted.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<CTestMainLoop>();
        CMainLoop::setInstance(loop.get());
        // The first new count may belong to a post begun before the swap; the second post surely
        // started after it.
        for (const int before = posted.load(); posted.load() < before + 2;)
            std::this_thread::yield();
        loop->runPending();
        restore();
        loop.reset();
    }
    stop = true;
    poster.join();
    return posted.load();
}

} // namespace zel
