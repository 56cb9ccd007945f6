#include "support/CTestMainLoop.h"

#include <cmath>

namespace zel {

int CTestMainLoop::advance(double seconds)
{
    double ns = std::round(seconds * 1e9);
    const uint64_t target = now_ + (ns > 0 ? uint64_t(ns) : 0u);
    int dispatches = 0;
    for (uint64_t due = nextDueNs(); due <= target; due = nextDueNs()) {
        if (due > now_)
            now_ = due;
        dispatch();
        ++dispatches;
    }
    now_ = target;
    return dispatches;
}

} // namespace zel
