#pragma once
// The editor's test desktop: for the fixture's lifetime the process-wide
// windowing interface is a headless backend, the main loop a test loop on a
// virtual clock and the clipboard one private to the test.
//
//   HeadlessDesktop desktop;
//   desktop.ui.setScreens({...});          // optional: one 1920 x 1080 screen
//   ... open a window, inject input through desktop.ui ...
//   desktop.pumpTicks(3);                   // three render ticks at 60 per second
//   EXPECT_TRUE(matchesGoldenDesktop("two-windows", desktop.ui));

#include "Platform/CClipboard.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "support/CTestMainLoop.h"

#include <string>

namespace zel::test {

class HeadlessDesktop {
public:
    static constexpr double kTickFps = 60.0;

    HeadlessDesktop();
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // Runs posted work (paints included) without moving the clock.
    void pump() { loop.runPending(); }
    // Moves the clock by n render ticks, dispatching what falls due.
    void pumpTicks(int n, double fps = kTickFps)
    {
        for (int i = 0; i < n; ++i)
            loop.advance(1.0 / fps);
    }
    std::string clipboardText();

    CTestMainLoop loop;
    CHeadlessPlatformUI ui;
    CProcessClipboard clipboard;

private:
    CMainLoop* previousLoop_ = nullptr;
    CPlatformUI* previousUI_ = nullptr;
    CClipboard* previousClipboard_ = nullptr;
};

} // namespace zel::test
