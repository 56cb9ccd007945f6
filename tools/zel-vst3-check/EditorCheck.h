#pragma once
// The editor check of zel-vst3-check (--editor): the view a host asks for
// with createView("editor"), embedded in a parent X window of the tool's own
// on the display of $DISPLAY, with the frame and the run loop served by the
// tool's poll loop (CHostRunLoop). It opens and closes the view `cycles`
// times; each open must attach, show one child window in the parent, paint
// and run for a while; each close must leave no child window, no handler
// or timer in the run loop, no reference to the view and as many open
// descriptors as the first close; no X error may reach the event loop of
// the plug-in's connection or the tool's own (XErrorWatch.h). Leaks of
// memory are the sanitizers' to find at exit. The first frame the editor
// painted (grabbed from the parent) is compared with `golden`: at most 2
// per channel on at most 0.5 % of the pixels, no more (both are drawn by
// the product's own renderer; only the X visual may round). Every later
// open must paint the same picture; the last one also takes the host's
// content scale of 2 (a resize request of twice the size through the
// frame, the grown window filled).

#include "Checks.h"

#include <string>

namespace zel::vst3host {

struct CEditorCheckOptions {
    // The PNG of the main window as it first paints at scale 1. With
    // ZEL_UPDATE_GOLDEN set in the environment the grab is written there
    // instead of compared.
    std::string golden;
    int cycles = 10;
    // How long each open runs the loop after its first paint.
    int runMs = 300;
    // The last open takes the host's content scale of 2.
    bool contentScale = true;
    // Each open opens every secondary window (EditorWindows.h) before the
    // view is removed; they must close with it.
    bool everyWindow = false;
};

// For the process's life, XDG_CONFIG_HOME names a new empty folder (removed
// at the end): the editor opens at its defaults, never with the settings
// of the user running the check. Made before the module loads.
//
// With `from`, the folder starts as a copy of that folder's tree: the
// settings a user has kept.
class CScratchSettings {
public:
    explicit CScratchSettings(const std::string& from = std::string());
    ~CScratchSettings();
    CScratchSettings(const CScratchSettings&) = delete;
    CScratchSettings& operator=(const CScratchSettings&) = delete;
    bool valid() const { return !folder_.empty(); }

private:
    std::string folder_;
};

// The exit status of a check that could not run (no X display).
constexpr int kSkipped = 77;

// 0 when every expectation held, 1 when one failed, kSkipped without a
// display.
int runEditorCheck(IPluginFactory* factory, const CEditorCheckOptions& options);

} // namespace zel::vst3host
