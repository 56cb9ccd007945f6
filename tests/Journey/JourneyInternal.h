#pragma once
// What the harness's sources share and the journeys do not need: the host's
// plug frame with its run loop, and the X11 pass's wait after an input event.

#include "Platform/PlatformUITypes.h"
#include "VST/VST3Fixture.h"

namespace zel::test::journey {

class CJourneyFrame : public CTestPlugFrame {};

// Where the pointer rests on the headless desktop, clear of every window
// (global points).
constexpr CUIPoint kHeadlessParked{2000, 1500};

// A pointer or key event on X11 gets this long to be handled.
constexpr int kX11InputMs = 12;

// The most ticks a window opened by a click gets to be shown on the screen.
constexpr int kShowTicks = 100;

} // namespace zel::test::journey
