#pragma once
// What the checks share: the fixture, a backend session with its own host
// window, waiting on the loop, and small helpers.

#include "CPatternClient.h"
#include "CProbe.h"
#include "Checks.h"

#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <functional>
#include <string>
#include <vector>

namespace zel::x11check {

inline constexpr CUISize kFixtureSize{300, 200};
inline constexpr int kWaitMs = 5000;
inline constexpr int kSliceMs = 10;
inline constexpr double kLargestScale = 2;

// snprintf with up to four numbers.
std::string format(const char* fmt, double a = 0, double b = 0, double c = 0, double d = 0);

// A backend, its loop and a probe with a host window big enough for the
// fixture at the largest scale.
struct CSession {
    CSelectLoopHost host;
    std::vector<std::string> log;
    CX11PlatformUI ui;
    CProbe probe;
    uint32_t hostWindow = 0;

    CSession(const std::string& display, double scale, bool allowShm = true);
    // Whether the probe reached the display; a failure is added to `run`
    // (a check without its probe cannot run).
    bool connected(CRun& run) const;
    // Runs the loop in short slices, so that conditions met by the probe's
    // connection (which the loop does not watch) are seen at once.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs);
};

// A headless window's pixels as red, green, blue.
std::vector<uint8_t> rgbOf(const CHeadlessPlatformUI::CFramebuffer& fb);

// Grabs the X window and compares it with the headless backend's picture
// pixel for pixel; with an output folder both are written as PNG
// ("x11-<tag>.png", "headless-<tag>.png").
void compareWithHeadless(CRun& run, CSession& session, uint32_t window, const std::string& tag,
                         const std::vector<uint8_t>& expected, int32_t expectedWidth, int32_t expectedHeight);

// Opens the fixture in `session` and waits for its first paint.
ViewHandle openFixture(CRun& run, CSession& session, CPatternClient& client);

} // namespace zel::x11check
