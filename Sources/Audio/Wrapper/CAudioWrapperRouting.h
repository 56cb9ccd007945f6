#pragma once
// What the plug-in wrapper keeps for its automatic channel routing (the
// operations are CAudioWrapper's, in CAudioWrapperRouting.cpp): the host's
// channel labels as the binding last set them, and whether the binding has
// told the layout yet. As long as the routing parameters hold a layout the
// wrapper would have written for some host, it rewrites them for the current
// one, with the host's labels as channel names; once the user edits them into
// anything else they are left alone until they hold such a layout again.
//
// The wrapper mutex (recursive) guards the labels and the routing update. The
// binding sets the labels on the main thread; a rewrite runs there (the
// binding after new labels, the master registry after a preset or a reset)
// or, after the host changed the channel counts, on the audio thread, which
// only tries the locks and, when one is busy, is told so and may retry with a
// later block.

#include "Core/CStringArray.h"

#include <atomic>
#include <mutex>

namespace zel {

// How `CAudioWrapper::applyAutoRouting` takes the wrapper mutex and the
// routing parameters' locks.
enum class EAutoRoutingLocks {
    wait,    // main thread: waits for each lock
    tryOnly, // audio thread: never waits; a busy lock gives `busy`
};

// What `CAudioWrapper::applyAutoRouting` did.
enum class EAutoRoutingResult {
    rewritten, // the routing parameters now hold the host's layout
    unchanged, // not armed, no routing, no labels, or a layout the user made
    busy,      // a lock was held elsewhere (tryOnly); nothing was changed
};

struct CAudioWrapperRoutingState {
    std::recursive_mutex mutex;
    // Under the mutex: one label per main input channel, then per side-chain
    // channel, in channel order; the flag is set together with them.
    CStringArray mainLabels;
    CStringArray sideChainLabels;
    bool labelsSet = false;
    // Set by the first forced call; until then the registry's calls do
    // nothing.
    std::atomic<bool> armed{false};
};

} // namespace zel
