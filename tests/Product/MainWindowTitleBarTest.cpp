// The title bar's A/B comparison and preset menus on a real instance,
// driven with the pointer and keys as a user drives them, and what the host
// is told.

#include "MainWindowFixture.h"

#include "Audio/Wrapper/CAudioExtParam.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Views/CViewBaseState.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// A click on the first control swaps the live values with a stored second set, the shadow; a click
// on the second copies the live values into that shadow without changing side. Both show the
// current side in their "b-state".
const std::string kAb = "window-title.ab";
const std::string kAbCopy = "window-title.ab-copy";

} // namespace

// Helpers for the tests below. They look views up by their path under the main window, so attach()
// has to come first.
class TitleBarInput : public MainWindowInput {
protected:
    // The host index of the parameter shown as `name` ("Lo").
    uint32_t hostIndex(const char* name) const
    {
        // The first parameter with a matching name wins. Its position is the index that hostValues
        // and the "perform N" entries of hostLog use.
        for (uint32_t i = 0; i < instance->getExtParamCount(); ++i)
            if (instance->getExtParam(i)->getExtName() == CString(name))
                return i;
        // A non-fatal failure: the test is marked failed but runs on with index 0, because a
        // method that returns a value cannot use the ASSERT macros.
        ADD_FAILURE() << "no host parameter " << name;
        return 0;
    }
    // The window's pixels over the view at `path` (scale 1).
    std::vector<uint8_t> pixelsOf(const std::string& path) const
    {
        const auto fb = editor->framebuffer();
        const CViewRect r = rect(path);
        std::vector<uint8_t> bytes;
        // View points serve directly as pixel positions, hence the limit to scale 1. Rows are a
        // stride apart and pixels 4 bytes: with a stride of 2168, the pixel at x 3, y 2 starts at
        // 2 * 2168 + 12 = 4348. The first three bytes are kept and the fourth is left out; parts
        // beyond the right or bottom edge are skipped.
        for (int32_t y = int32_t(r.y); y < int32_t(r.y + r.height) && y < fb.height; ++y)
            for (int32_t x = int32_t(r.x); x < int32_t(r.x + r.width) && x < fb.width; ++x)
                bytes.insert(bytes.end(), fb.pixels + y * fb.stride + 4 * x, fb.pixels + y * fb.stride + 4 * x + 3);
        return bytes;
    }
    // The path must name a CViewBaseState, since the cast's result is used at once.
    bool isB(const std::string& path) { return dynamic_cast<CViewBaseState*>(find(path))->isStateSet(CString("b-state")); }
    std::string color(const std::string& path) { return find(path)->getAttrString(CString("color")).toStdString(); }
    void clickAt(const std::string& path)
    {
        desktop.ui.click(centre(path));
        settle();
    }
    // Drags the low knob up: a new value, one host gesture.
    void raiseLo()
    {
        const CUIPoint from = centre(kLoKnob);
        desktop.ui.drag(from, CUIPoint{from.x, from.y - 12});
        settle();
    }
};

TEST_F(TitleBarInput, ABSwapsTheValuesWithTheShadowAndShowsTheSide)
{
    attach();
    const uint32_t lo = hostIndex("Lo");
    const double first = audio(kEqGain, 0);
    // "A > B": the shadow holds the first values.
    clickAt(kAbCopy);
    // Changed only after the copy, so that the live values and the shadow differ and a swap can be
    // seen.
    raiseLo();
    const double second = audio(kEqGain, 0);
    ASSERT_GT(second, first);
    EXPECT_FALSE(isB(kAb));
    EXPECT_EQ(color(kAb + ".labels.a"), "Selection");
    EXPECT_EQ(color(kAb + ".labels.b"), "ButtonAB");
    const std::string copyTitleA = find(kAbCopy)->getAttrString(CString("title")).toStdString();

    // A/B: the first values come back, the host is told, B is shown.
    instance->hostLog.clear();
    // Live and shadow trade places: second/first becomes first/second, and the next click turns it
    // back. A plain copy would pass here but lose the second value.
    clickAt(kAb);
    EXPECT_EQ(audio(kEqGain, 0), first);
    ASSERT_TRUE(instance->hostValues.count(lo));
    // The host is given the normalized value, not the gain that audio() reads.
    EXPECT_DOUBLE_EQ(instance->hostValues[lo], instance->getExtParam(lo)->getNormalizedValue());
    // The log was emptied just before the click, so this entry comes from the swap and not from
    // the earlier drag.
    EXPECT_NE(std::find(instance->hostLog.begin(), instance->hostLog.end(), "perform " + std::to_string(lo)),
              instance->hostLog.end());
    EXPECT_TRUE(isB(kAb));
    EXPECT_TRUE(isB(kAbCopy));
    EXPECT_EQ(color(kAb + ".labels.a"), "ButtonAB");
    EXPECT_EQ(color(kAb + ".labels.b"), "Selection");
    EXPECT_EQ(find(kAbCopy)->getAttrString(CString("title")).toStdString(), "B[IMG=is.button#ArrowRight]A");
    EXPECT_EQ(audio("plugin.modMain.ab-state"), 1.0);

    // A/B again: the second values, side A.
    clickAt(kAb);
    EXPECT_EQ(audio(kEqGain, 0), second);
    EXPECT_FALSE(isB(kAb));
    EXPECT_FALSE(isB(kAbCopy));
    EXPECT_EQ(find(kAbCopy)->getAttrString(CString("title")).toStdString(), copyTitleA);
    EXPECT_EQ(audio("plugin.modMain.ab-state"), 0.0);
}

TEST_F(TitleBarInput, ABAfterACopyChangesNothingAudible)
{
    attach();
    // Moves the gain off its starting value, so that the comparison after the swap also shows that
    // the copy reached the shadow.
    raiseLo();
    const double value = audio(kEqGain, 0);
    clickAt(kAbCopy);
    clickAt(kAb);
    EXPECT_TRUE(isB(kAb));
    EXPECT_EQ(audio(kEqGain, 0), value);
}

TEST_F(TitleBarInput, ABChangesThePicture)
{
    attach();
    const std::vector<uint8_t> before = pixelsOf(kAb);
    clickAt(kAb);
    EXPECT_NE(pixelsOf(kAb), before);
}

TEST_F(TitleBarInput, TheSideOutlivesTheEditor)
{
    attach();
    clickAt(kAb);
    ASSERT_TRUE(isB(kAb));
    // Only the editor goes; the instance stays. The views checked after the second attach() are
    // new ones, so the side must have been kept outside them.
    editor.reset();
    desktop.pump();
    attach();
    EXPECT_TRUE(isB(kAb));
    EXPECT_TRUE(isB(kAbCopy));
    EXPECT_EQ(color(kAb + ".labels.b"), "Selection");
}

// --- pictures of the title bar's states (the conditions of MainWindowPicture)

class TitleBarPicture : public TitleBarInput {
protected:
    ::testing::AssertionResult matchesGolden(const std::string& name)
    {
        // The same tolerance as in MainWindowPicture, repeated because this class derives from the
        // input fixture instead.
        return matchesGoldenWindow(name, desktop.ui, editor->renderer()->getContentView(), {2, 0.005});
    }
};

TEST_F(TitleBarPicture, WithSideBActive)
{
    attach();
    clickAt(kAb);
    // The click left the pointer over the button; parking it keeps the hover look out of the
    // picture.
    desktop.ui.movePointer(kParkedPointer);
    settle();
    EXPECT_TRUE(matchesGolden("main-window-ab-b"));
}

TEST_F(TitleBarPicture, WithAButtonHeldDown)
{
    attach();
    desktop.ui.movePointer(centre("window-title.button-popup-presets-main"));
    desktop.ui.press();
    settle();
    EXPECT_TRUE(matchesGolden("main-window-button-pressed"));
    desktop.ui.movePointer(kParkedPointer);
    desktop.ui.release();
    settle();
}

// --- the quick preset menu

namespace {

const std::string kQuick = "window-title.button-popup-presets-quick";
// Popups are numbered in order of opening across the window, not per button, so this path holds
// only when the banks are the first popup opened in the editor.
const std::string kBanks = kQuick + ".popup-1";

} // namespace

class QuickPresetMenu : public TitleBarInput {
protected:
    // Presses and releases the quick preset button: the banks open.
    void openBanks()
    {
        pressAndRelease(kQuick);
        ASSERT_NE(find(kBanks + ".window-renderer"), nullptr);
    }
    // The programs popup opened from the banks (the last child popup).
    std::string programsPopup() const
    {
        // Reopening gives a popup a higher number, so the search runs downwards: with popup-2 and
        // popup-3 both present, popup-3 is returned. Number 1 is the banks popup itself.
        for (int n = 9; n >= 2; --n) {
            const std::string path = kBanks + ".main-frame.list.popup-" + std::to_string(n);
            if (find(path + ".window-renderer") != nullptr)
                return path;
        }
        // With none found, the caller still gets a path, and popupOpen() on it returns false.
        return kBanks + ".main-frame.list.popup-2";
    }
    // False both for a popup that no longer exists and for one that exists but is closed, so it
    // can be asked after closing too.
    bool popupOpen(const std::string& popup)
    {
        auto* renderer = dynamic_cast<CWindowRenderer*>(find(popup + ".window-renderer"));
        return renderer != nullptr && renderer->isOpen();
    }
    std::string readout(const char* column)
    {
        CObject* r = find(std::string("c.panels.frame-simple-color.eq-knobs.") + column + ".knob2.readout");
        return r == nullptr ? "?" : r->getAttrString(CString("title")).toStdString();
    }
};

struct CPointerChoice {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* label;
    double contentScale;
    uint32_t clickCount;
};

class QuickPresetPointer : public QuickPresetMenu, public ::testing::WithParamInterface<CPointerChoice> {};

// Both gestures must end alike: the second click of a double click may neither undo the choice nor
// leave a popup open.
TEST_P(QuickPresetPointer, ChoosingAFactoryProgramAppliesItAndClosesTheMenu)
{
    desktop.ui.setContentScale(GetParam().contentScale);
    attach();
    openBanks();
    // "Factory ROM" opens its programs; "Dark Tape" is the seventh.
    clickItem(kBanks, 1);
    const std::string programs = programsPopup();
    ASSERT_TRUE(popupOpen(programs));
    instance->hostLog.clear();
    desktop.ui.movePointer(itemPoint(programs, 6));
    settle();
    desktop.ui.click(itemPoint(programs, 6), PointerButton::Left, GetParam().clickCount);
    settle(20);
    // The parameter holds a linear gain while the read-out shows decibels: 2.5 dB is 10^(2.5/20),
    // about 1.334, and -3 dB is about 0.708.
    EXPECT_NEAR(audio(kEqGain, 0), std::pow(10.0, 2.5 / 20.0), 1e-6);
    EXPECT_NEAR(audio(kEqGain, 2), std::pow(10.0, -3.0 / 20.0), 1e-6);
    EXPECT_FALSE(instance->hostLog.empty());
    EXPECT_FALSE(popupOpen(programs));
    EXPECT_FALSE(popupOpen(kBanks));
    EXPECT_EQ(readout("column-lo"), "2.5");
    EXPECT_EQ(readout("column-hi"), "-3.0");
}

INSTANTIATE_TEST_SUITE_P(Gestures, QuickPresetPointer,
                         ::testing::Values(CPointerChoice{"Click", 1.0, 1}, CPointerChoice{"DoubleClickAtScaleTwo", 2.0, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(QuickPresetMenu, ChoosingASessionProgramWithTheKeysSetsTheHostsProgram)
{
    attach();
    CAudioParamRegistry* registry = instance->getParamRegistry();
    // Program 2 is chosen below, so starting on it would prove nothing.
    ASSERT_NE(registry->getCurrentProgram(), 2);
    openBanks();
    // Down onto "Session Bank", Return opens its programs; two Downs and
    // Return choose the third.
    desktop.ui.key(0, PrivateKey::kDown);
    desktop.ui.key(0, PrivateKey::kEnter);
    settle(20);
    const std::string programs = programsPopup();
    ASSERT_TRUE(popupOpen(programs));
    instance->hostLog.clear();
    // The first Down lands on item 0, so three reach item 2, the program index expected below.
    for (int i = 0; i < 3; ++i)
        desktop.ui.key(0, PrivateKey::kDown);
    desktop.ui.key(0, PrivateKey::kEnter);
    settle(20);
    EXPECT_EQ(registry->getCurrentProgram(), 2);
    EXPECT_NE(std::find(instance->hostLog.begin(), instance->hostLog.end(), "program"), instance->hostLog.end());
    EXPECT_FALSE(popupOpen(programs));
    EXPECT_FALSE(popupOpen(kBanks));
}

TEST_F(QuickPresetMenu, EscapeClosesTheTopmostPopupWithoutAChoice)
{
    attach();
    const double lo = audio(kEqGain, 0);
    openBanks();
    clickItem(kBanks, 1);
    const std::string programs = programsPopup();
    ASSERT_TRUE(popupOpen(programs));
    // One Escape closes one level: first the programs, with the banks still open, then the banks.
    desktop.ui.key(0, PrivateKey::kEscape);
    settle(20);
    EXPECT_FALSE(popupOpen(programs));
    EXPECT_TRUE(popupOpen(kBanks));
    desktop.ui.key(0, PrivateKey::kEscape);
    settle(20);
    EXPECT_FALSE(popupOpen(kBanks));
    EXPECT_EQ(audio(kEqGain, 0), lo);
}

TEST_F(QuickPresetMenu, EscapeClosesTheOversamplingListAndKeepsTheValue)
{
    attach();
    const std::string item = "window-title.quality-selector.object0.button";
    const std::string list = item + ".popup-1";
    const double before = audio("plugin.modMain.oversampling");
    pressAndRelease(item);
    ASSERT_TRUE(popupOpen(list));
    // Moves within the list before Escape, so the test shows that moving alone does not apply a
    // value.
    desktop.ui.key(0, PrivateKey::kDown);
    desktop.ui.key(0, PrivateKey::kEscape);
    settle(20);
    EXPECT_FALSE(popupOpen(list));
    EXPECT_EQ(audio("plugin.modMain.oversampling"), before);
    EXPECT_EQ(find(item)->getAttrString(CString("title")).toStdString(), "1X");
}
