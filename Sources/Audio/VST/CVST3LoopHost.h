#pragma once
// Main thread only (the host's).
//
// The loop host of the editors inside a VST3 host on Linux. Every descriptor
// the windowing backend watches (the X connection, the main loop's timer
// descriptor, the file chooser's bus and helper) joins one epoll set of our
// own, and only that set's descriptor is an event handler of the host's run
// loop (Steinberg::Linux::IRunLoop): when the host calls it, the ready
// watches run.
//
// So watching and unwatching, which happen inside the host's callbacks (a
// helper's output ends while it is read, a connection goes while it is
// served), never change the host's map of handlers: a host that walks that
// map while it dispatches (the SDK's editorhost does) is not disturbed. The
// host's map changes only when a run loop is lent or taken back, in the
// host's own calls to the editor view (attached, removed).
//
// Attached editors lend their run loops, counted. The set's handler is
// registered with one of them; when the editor owning that run loop leaves
// while others remain, it moves to another run loop; with none left it
// stays unregistered (the watches wait) until an editor lends one again. So
// a removed editor leaves no handler of ours in a run loop it no longer
// answers for.

#include "Platform/CLoopHost.h"

#include <pluginterfaces/gui/iplugview.h>

#include <map>
#include <vector>

namespace zel {

class CVST3LoopHost : public CLoopHost {
public:
    static CVST3LoopHost& instance();

    CVST3LoopHost();
    ~CVST3LoopHost() override;
    CVST3LoopHost(const CVST3LoopHost&) = delete;
    CVST3LoopHost& operator=(const CVST3LoopHost&) = delete;

    // The library's teardown: drops every watch, gives every run loop back
    // and closes the set (made again when next needed).
    void releaseAll();

    // An editor lends `runLoop` (counted per run loop; null is ignored).
    void addRunLoop(Steinberg::Linux::IRunLoop* runLoop);
    // An editor takes its loan back; its run loop keeps no handler of ours
    // once no editor lends it any more.
    void removeRunLoop(Steinberg::Linux::IRunLoop* runLoop);

    // kNoWatch for a descriptor the set cannot hold (negative, closed, a
    // regular file).
    WatchId watchFd(int fd, Callback onReadable) override;
    void unwatchFd(WatchId id) override;

    size_t watchCount() const { return watches_.size(); }
    // The watched descriptors, in watch order (one entry per watch).
    std::vector<int> watchedFds() const;
    // The run loop the set's handler is registered with (null: none lent).
    Steinberg::Linux::IRunLoop* activeRunLoop() const { return active_; }
    // The descriptor the host's run loop watches (-1: none yet, or the set
    // could not be made and nothing can be watched).
    int hostFd() const { return setFd_; }

private:
    class CHandler;
    struct CWatch {
        int fd = -1;
        Callback onReadable;
    };
    struct CLoan {
        Steinberg::Linux::IRunLoop* runLoop = nullptr; // one reference held here
        int editors = 0;
    };

    // Makes the set and its handler when there are none; false when the
    // set cannot be made.
    bool openSet();
    // Makes `runLoop` (may be null) the one the set's handler lives in.
    void moveHandlerTo(Steinberg::Linux::IRunLoop* runLoop);
    bool isWatched(int fd) const;
    void forget(int fd);
    void onReadable();

    std::map<WatchId, CWatch> watches_;
    std::vector<CLoan> loans_; // in lending order
    Steinberg::Linux::IRunLoop* active_ = nullptr;
    CHandler* handler_ = nullptr; // one reference held here
    int setFd_ = -1;
    WatchId nextId_ = 1;
};

} // namespace zel
