// The placement geometry without a window: the rectangle difference, the
// alignment offsets at mixed scales, opening popups above their opener,
// keeping windows on their screen, a window beside its opener placed past
// the windows open there, and the window-position record's text.
#include "UI/Windows/WindowPlacement.h"
#include "UI/Windows/WindowPositionRecord.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zel {
namespace {

std::vector<CPixelRect> difference(const CPixelRect& a, const CPixelRect& b)
{
    CPixelRectList list;
    subtractRect(a, b, list);
    return std::vector<CPixelRect>(list.begin(), list.end());
}

std::string text(const CPixelRect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
        std::to_string(r.height) + ")";
}

TEST(SubtractRect, AppendsTheStripsOfAOutsideBInOrder)
{
    struct Case {
        CPixelRect b;
        std::vector<CPixelRect> parts;
    };
    const CPixelRect a{0, 0, 10, 10};
    const Case cases[] = {
        // left, right, top, bottom
        {{2, 3, 4, 4}, {{0, 0, 2, 10}, {6, 0, 4, 10}, {2, 0, 4, 3}, {2, 7, 4, 3}}},
        // overhanging the bottom-right corner: the left strip, the top one
        {{5, 5, 10, 10}, {{0, 0, 5, 10}, {5, 0, 5, 5}}},
        // touching edges do not overlap
        {{10, 0, 5, 5}, {{0, 0, 10, 10}}},
        {{0, 10, 10, 5}, {{0, 0, 10, 10}}},
        {{-5, -5, 5, 20}, {{0, 0, 10, 10}}},
        // B covers A: nothing is left
        {{-1, -1, 12, 12}, {}},
        // B over the top edge: only the bottom strip, as wide as the overlap
        {{3, -2, 4, 5}, {{0, 0, 3, 10}, {7, 0, 3, 10}, {3, 3, 4, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.b));
        EXPECT_EQ(difference(a, c.b), c.parts);
    }
}

TEST(SubtractRect, AppendsToWhatTheListHolds)
{
    CPixelRectList list;
    list.add(CPixelRect{1, 1, 1, 1});
    for (int i = 0; i < 3; ++i)
        subtractRect(CPixelRect{0, 0, 10, 10}, CPixelRect{2, 3, 4, 4}, list);
    ASSERT_EQ(list.count(), 13); // past the inline slots
    EXPECT_EQ(list[0], (CPixelRect{1, 1, 1, 1}));
    EXPECT_EQ(list[12], (CPixelRect{2, 7, 4, 3}));
}

TEST(WindowAlignment, OffsetsFollowTheRatioOfTheTotalScalesAndLandInPoints)
{
    // Opener (20, 30, 88, 24) in a 542 x 208 window; a 300 x 200 window.
    const CUIRect opener{20, 30, 88, 24};
    const CUISize openerWindow{542, 208}, own{300, 200};
    const CAlignmentOffsets center = alignmentOffsets(WindowAlignment::Center, opener, openerWindow, own);
    // Both at total scale 1: 121 right of the opener window, 4 below its top
    // (the anchor is the opener's bottom-left, 20 and 54 into the window).
    EXPECT_EQ(alignedCoordinate(120, center.dx, center.sx, 1.0, 1.0), 221.0);
    EXPECT_EQ(alignedCoordinate(254, center.dy, center.sy, 1.0, 1.0), 204.0);
    // The placed window at total scale 2 on a 2.0 screen (visual scale 1):
    // its own pixels are half points, the opener's offsets count double.
    EXPECT_EQ(alignedCoordinate(120, center.dx, center.sx, 2.0, 0.5), 120 + (251 * 2 - 150) * 0.5);
    // A zero offset leaves the coordinate alone.
    const CAlignmentOffsets local = alignmentOffsets(WindowAlignment::BottomLocalCenter, opener, openerWindow, own);
    EXPECT_EQ(alignedCoordinate(254, local.dy, local.sy, 1.0, 1.0), std::nullopt);
    EXPECT_EQ(alignedCoordinate(120, 150, -150, 1.0, 1.0), std::nullopt);
}

// A 200 x 120 popup below an opener at 300 in its window, whose content
// starts at 100 on the screen; the screen's visible frame is (0, 25, 1920, 1055).
CPopupFlip popupBelow(double y)
{
    CPopupFlip f;
    f.visible = CUIRect{0, 25, 1920, 1055};
    f.openerContent = CUIRect{0, 100, 800, 600};
    f.size = CUISize{200, 120};
    f.y = y;
    f.anchorY = y;
    f.openerTop = 300;
    return f;
}

TEST(PopupFlip, APopupOpensAboveItsOpenerOnlyWhenItMustAndCan)
{
    struct Case {
        const char* what;
        CPopupFlip flip;
        std::optional<double> y;
    };
    CPopupFlip lowerHalf = popupBelow(424);
    lowerHalf.openerInLowerHalf = true;
    CPopupFlip nearTop = popupBelow(1000);
    nearTop.openerTop = 69; // above: 100 + 69 - 120 = 49 < 25 + 50
    CPopupFlip justBelowTop = popupBelow(1000);
    justBelowTop.openerTop = 95; // above: 75, exactly 50 below the top
    CPopupFlip manual = popupBelow(0);
    manual.manualCoords = true;
    manual.anchorY = 911; // its bottom 1031, beyond 1030
    manual.openerInLowerHalf = true;
    CPopupFlip manualFits = manual;
    manualFits.anchorY = 910;
    const Case cases[] = {
        {"fits below", popupBelow(400), std::nullopt},
        {"bottom exactly at the limit", popupBelow(910), std::nullopt},
        {"bottom within 50 points of the visible bottom", popupBelow(911), 280.0},
        {"opener in the lower half of its window", lowerHalf, 280.0},
        {"above would come too near the visible top", nearTop, std::nullopt},
        {"above exactly 50 points below the top", justBelowTop, 75.0},
        {"manual coordinates move by the popup's height", manual, 791.0},
        {"manual coordinates that fit ignore the opener", manualFits, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flippedPopupY(c.flip), c.y);
    }
}

TEST(FitToScreen, MovesWindowsThatHangOutByMoreThanTwoThirdsAndLargeOnesOnlyBelowTheTop)
{
    struct Case {
        const char* what;
        CUIRect content;
        std::optional<CUIPoint> to;
    };
    const CUIRect vis{0, 0, 1440, 875};
    const Case cases[] = {
        {"on the screen", {100, 100, 600, 300}, std::nullopt},
        {"out on the right by exactly two thirds", {1240, 100, 600, 300}, std::nullopt},
        {"out on the right by more", {1500, 100, 600, 300}, CUIPoint{840, 100}},
        {"out on the left by more", {-401, 100, 600, 300}, CUIPoint{0, 100}},
        {"out at the bottom by more", {100, 776, 600, 300}, CUIPoint{100, 575}},
        {"top above the visible top", {100, -1, 600, 300}, CUIPoint{100, 0}},
        {"wider than 80 %", {1500, 100, 1153, 300}, std::nullopt},
        {"taller than 80 %", {1500, 100, 600, 701}, std::nullopt},
        {"wider than 80 %, hanging out at the bottom", {100, 700, 1153, 300}, std::nullopt},
        {"wider than 80 %, its corner above and left of the frame", {-40, -35, 1153, 300}, CUIPoint{0, 0}},
        {"wider than the frame, its corner left of it", {-49, 100, 1500, 300}, CUIPoint{0, 100}},
        {"taller than 80 %, its top above the frame", {100, -1, 600, 701}, CUIPoint{100, 0}},
        {"taller than the frame, its top above it", {100, -50, 600, 900}, CUIPoint{100, 0}},
        {"narrower than a point", {1500, 100, 0.5, 300}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fitToVisibleFrame(vis, c.content), c.to);
    }
}

TEST(FitToScreen, ScreensAreFoundByTheirFrameInTheSystemsOrder)
{
    const std::vector<CScreenInfo> screens{
        {{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1.0},
        {{1920, 0, 1440, 900}, {1920, 0, 1440, 875}, 2.0},
    };
    EXPECT_EQ(visibleFrameAt(screens, {10, 0}), (CUIRect{0, 25, 1920, 1055})); // in the menu bar
    EXPECT_EQ(visibleFrameAt(screens, {1920, 899}), (CUIRect{1920, 0, 1440, 875}));
    EXPECT_EQ(visibleFrameAt(screens, {1920, 900}), std::nullopt);
    EXPECT_EQ(visibleFrameAt(screens, {-5000, 20}), std::nullopt);
    // Too large for the frame: the top-left corner stays on it.
    EXPECT_EQ(clampToVisibleFrame({0, 25, 1920, 1055}, {2000, 300}, {500, 500}), (CUIPoint{0, 500}));
}

TEST(BesideTheOpener, AWindowMovesPastTheWindowsItWouldCoverWhileTheScreenHasRoom)
{
    // A screen 1000 wide; an opener at 100..400 with windows 300 wide
    // beside it on the right at 400, or one at 600..900 with a window on
    // its left.
    const CUIRect visible{0, 0, 1000, 800}, opener{100, 0, 300, 400}, openerRight{600, 0, 300, 400};
    const CUIRect right{400, 0, 300, 200};
    const CUIRect low{0, 0, 1000, 390}; // room below one window, not two
    const struct {
        const char* label;
        CUIRect visible, opener, own;
        std::vector<CUIRect> taken;
        std::optional<CUIPoint> to;
    } rows[] = {
        {"nothing there", visible, opener, right, {}, std::nullopt},
        {"touching is not covering", visible, opener, right, {{700, 0, 300, 200}}, std::nullopt},
        {"below it, not covered", visible, opener, right, {{400, 200, 300, 200}}, std::nullopt},
        {"past one", visible, opener, right, {{400, 0, 300, 200}}, CUIPoint{700, 0}},
        {"past two, in any order", visible, opener, {400, 0, 200, 200}, {{600, 50, 200, 100}, {400, 0, 200, 200}},
         CUIPoint{800, 0}},
        {"the other side, where it fits", visible, opener, {400, 0, 100, 200},
         {{400, 0, 300, 200}, {700, 0, 300, 200}}, CUIPoint{0, 0}},
        {"on the left, on leftward", visible, openerRight, {500, 0, 100, 200}, {{500, 0, 200, 200}}, CUIPoint{400, 0}},
        {"no room on either side: below", visible, opener, right, {{400, 0, 300, 200}, {700, 0, 300, 200}},
         CUIPoint{400, 200}},
        {"below past two", visible, opener, right, {{400, 0, 300, 200}, {700, 0, 300, 200}, {450, 200, 300, 100}},
         CUIPoint{400, 300}},
        {"no room below either: where it covers least", low, opener, right,
         {{400, 0, 300, 200}, {700, 0, 300, 200}, {450, 200, 300, 100}}, CUIPoint{700, 190}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(freePlaceBeside(r.visible, r.opener, r.own, r.taken), r.to);
    }
}

TEST(BesideTheOpener, AWindowOpensOnWhicheverSideOfItsOpenerTheScreenHasRoomFor)
{
    // Settings (680 x 330) at 700, 450 on a screen of 1920 x 1080 below a
    // bar of 25: room on its left and above it, 250 below it, 540 on its
    // right. Global Settings 340 x 380, the change history 440 x 320, the
    // colour editor 560 x 400; each opens on the right (at 1380) where it
    // fits, else on the left (the colour editor at 140).
    const CUIRect visible{0, 25, 1920, 1055}, settings{700, 450, 680, 330};
    const CUIRect globalRight{1380, 450, 340, 380}, globalLeft{360, 450, 340, 380};
    const CUIRect historyRight{1380, 450, 440, 320}, historyLeft{260, 450, 440, 320};
    const CUIRect colorsLeft{140, 450, 560, 400};
    const struct {
        const char* label;
        CUIRect own;
        std::vector<CUIRect> taken;
        std::optional<CUIPoint> to;
    } rows[] = {
        {"the history after Global Settings: on the left", historyRight, {globalRight}, CUIPoint{260, 450}},
        {"the history after the colour editor and Global Settings: right, above Global Settings", historyRight,
         {colorsLeft, globalRight}, CUIPoint{1380, 130}},
        {"the colour editor after the history and Global Settings: left, above Global Settings", colorsLeft,
         {historyRight, globalLeft}, CUIPoint{140, 50}},
        {"Global Settings after the history on each side: left, above the history", globalRight,
         {historyRight, historyLeft, {1380, 130, 440, 320}}, CUIPoint{360, 70}},
        {"both sides taken: above Settings", globalRight, {{0, 25, 700, 1055}, {1380, 25, 540, 1055}},
         CUIPoint{700, 70}},
        {"both sides and above taken: below Settings", {1380, 450, 340, 250},
         {{0, 25, 700, 1055}, {1380, 25, 540, 1055}, {700, 25, 680, 425}}, CUIPoint{700, 780}},
        {"no room: where it covers least, a strip of Settings", colorsLeft,
         {{0, 25, 700, 1055}, {1380, 25, 540, 1055}, {700, 25, 680, 425}}, CUIPoint{700, 680}},
        {"larger than the screen: it stays", {140, 450, 1921, 400}, {historyLeft}, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(freePlaceBeside(visible, settings, r.own, r.taken), r.to);
    }
}

TEST(WindowPositionRecord, TextHoldsTwoIntegersRoundedHalfAwayFromZero)
{
    EXPECT_EQ(formatWindowPosition({300, 150}), "300 150");
    EXPECT_EQ(formatWindowPosition({300.5, -150.5}), "301 -151");
    EXPECT_EQ(formatWindowPosition({-0.49, 1e10}), "0 10000000000");
    EXPECT_EQ(formatWindowPosition({std::numeric_limits<double>::quiet_NaN(), 0}), "0 0");
    const CString parent("plugin");
    EXPECT_EQ(windowPositionRecordName(&parent, CString("settings")), "winpos-plugin-settings");
    EXPECT_EQ(windowPositionRecordName(nullptr, CString("settings")), "winpos-settings");
    EXPECT_EQ(windowPositionRecordName(nullptr, CString()), "winpos-");
}

} // namespace
} // namespace zel
