#pragma once
// Main thread only (the host's).
//
// The loop host of the editors inside a VST3 host on Linux: every descriptor
// the windowing backend watches (the X connection, the main loop's timer
// descriptor, the file chooser's bus and helper) becomes an event handler
// of the host's run loop (Steinberg::Linux::IRunLoop), which calls it on the
// main thread when the descriptor is readable.
//
// Attached editors lend their run loops, counted. The watches are registered
// with one of them; when the editor owning that run loop leaves while
// others remain, they move to another run loop; with none left they stay
// unregistered until an editor lends one again. So a removed editor leaves
// no handler of ours in a run loop it no longer answers for.

#include "Platform/CLoopHost.h"

#include <pluginterfaces/gui/iplugview.h>

#include <map>
#include <vector>

namespace zel {

class CVST3LoopHost : public CLoopHost {
public:
    static CVST3LoopHost& instance();

    ~CVST3LoopHost() override;

    // The library's teardown: unregisters and drops every watch and gives
    // every run loop back.
    void releaseAll();

    // An editor lends `runLoop` (counted per run loop; null is ignored).
    void addRunLoop(Steinberg::Linux::IRunLoop* runLoop);
    // An editor takes its loan back; its run loop keeps no handler of ours
    // once no editor lends it any more.
    void removeRunLoop(Steinberg::Linux::IRunLoop* runLoop);

    WatchId watchFd(int fd, Callback onReadable) override;
    void unwatchFd(WatchId id) override;

    size_t watchCount() const { return watches_.size(); }
    // The run loop the watches are registered with (null: none lent).
    Steinberg::Linux::IRunLoop* activeRunLoop() const { return active_; }

private:
    class CHandler;
    struct CWatch {
        int fd = -1;
        Callback onReadable;
        CHandler* handler = nullptr; // one reference held here
    };
    struct CLoan {
        Steinberg::Linux::IRunLoop* runLoop = nullptr; // one reference held here
        int editors = 0;
    };

    void registerWatch(CWatch& watch);
    void unregisterWatch(CWatch& watch);
    // Makes `runLoop` (may be null) the one the watches live in.
    void moveWatchesTo(Steinberg::Linux::IRunLoop* runLoop);
    void onReadable(WatchId id);

    std::map<WatchId, CWatch> watches_;
    std::vector<CLoan> loans_; // in lending order
    Steinberg::Linux::IRunLoop* active_ = nullptr;
    WatchId nextId_ = 1;
};

} // namespace zel
