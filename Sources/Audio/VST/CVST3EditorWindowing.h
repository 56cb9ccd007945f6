#pragma once
// Main thread only (the host's).
//
// The windowing of the editors inside a VST3 host: while at least one editor
// is attached, the X11 backend is the process-wide windowing interface,
// driven through the host's run loops (CVST3LoopHost); the last editor to
// leave removes it again. Tests that stand the headless backend in for X11
// choose Backend::Installed: the editors then use whatever is installed.

#include <pluginterfaces/gui/iplugview.h>

#include <cstdint>

namespace zel {

class CVST3EditorWindowing {
public:
    enum class Backend : uint8_t { X11, Installed };

    // For the editors attached from now on.
    static void setBackend(Backend backend);
    static Backend backend();

    // An editor attaches with the host's run loop (lent to the loop host);
    // the first one installs the X11 backend. All or nothing: when it throws
    // (an allocation failed) nothing is lent, installed or counted, and the
    // editor must not release.
    static void acquire(Steinberg::Linux::IRunLoop* runLoop);
    // The editor that acquired left: its run loop is given back; after the
    // last one the X11 backend is removed (its windows are gone with the
    // editors' trees).
    static void release(Steinberg::Linux::IRunLoop* runLoop);
    // The host's content scale for the editor attached (or attaching) in
    // the host's window `hostParent`; other editors keep theirs.
    static void setContentScale(uint64_t hostParent, double scale);
    // Attached editors.
    static int editorCount();
};

} // namespace zel
