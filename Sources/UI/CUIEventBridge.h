#pragma once
// The event bridge of the editor's thread context. `post` (any thread) files a
// copy of the argument set under a process-wide number and asks the main loop
// of the moment (postToMainLoop) to run that number; `runPosted` (on the main
// thread) takes the copy out and hands it to the handler object's
// `onBridgedEvent`. Events still pending when their bridge is unregistered (at
// the latest when it goes away) are freed undelivered, and later posts are
// dropped.

#include "Core/CObjectEventBridge.h"

#include <cstdint>
#include <pthread.h>

namespace zel {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
    // Bound to the calling thread; `handler` (not owned) outlives the bridge.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // Unregisters, then ends the process's idle worker threads.
    ~CUIEventBridge() override;
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;

    // Never fails; the copy waits in the table until its number runs.
    CError* post(CAttrMap& args) override;
    // Runs the pending event of that number, if it is this bridge's and still
    // pending; returns the handler's error.
    CError* runPosted(uint64_t number);
    // Takes the bridge out of the registry and frees its pending events
    // undelivered; from then on posts are dropped. Repeating it does nothing.
    void unregister();

    pthread_t getThread() const { return thread_; }
    // Events posted through any bridge and not yet run.
    static uint32_t pendingCount();

private:
    // What the main loop runs for a posted number: the event's bridge runs
    // it; an error goes to the debug log.
    static void runPostedNumber(uint64_t number);

    CObjectEventBridgeHandler* handler_;
    pthread_t thread_;
};

} // namespace zel
