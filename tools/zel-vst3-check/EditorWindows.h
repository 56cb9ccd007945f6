#pragma once
// The editor's secondary windows, opened the way a user opens them: each
// button clicked with the pointer (XTEST) where the main window or the
// information window shows it, each window waited for by its title among
// the viewable top-levels of the root (no window manager runs). Each window
// once open is moved aside, so that none covers a button the next click
// needs. What is opened reads the settings a user keeps (bank lists, colour
// schemes), and a few banks are added in the Preset Manager (the stored list
// written and read again; it must then hold them), so that closing the view and unloading the
// module afterwards tear all of that down.

#include "Checks.h"

#include <string>

namespace zel::x11check {
class CProbe;
}

namespace zel::vst3host {

class CHostRunLoop;

// Opens every secondary window of the editor whose host window has its
// top-left corner at the root's origin, at content scale 1.
void openEveryWindow(x11check::CProbe& probe, CHostRunLoop& loop, CReport& report, const std::string& at);

// The titles of those windows that are still viewable.
std::string viewableWindows(x11check::CProbe& probe);

} // namespace zel::vst3host
