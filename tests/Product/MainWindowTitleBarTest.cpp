// The title bar's A/B comparison and preset menus on a real instance,
// driven with the pointer and keys as a user drives them, and what the host
// is told.

#include "MainWindowFixture.h"

#include "Audio/Wrapper/CAudioExtParam.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Views/CViewBaseState.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

const std::string kLoKnob = "c.panels.frame-simple-color.eq-knobs.column-lo.knob2.knob-base";
const std::string kAb = "window-title.ab";
const std::string kAbCopy = "window-title.ab-copy";

} // namespace

class TitleBarInput : public MainWindowInput {
protected:
    // The host index of the parameter shown as `name` ("Lo").
    uint32_t hostIndex(const char* name) const
    {
        for (uint32_t i = 0; i < instance->getExtParamCount(); ++i)
            if (instance->getExtParam(i)->getExtName() == CString(name))
                return i;
        ADD_FAILURE() << "no host parameter " << name;
        return 0;
    }
    // The window's pixels over the view at `path` (scale 1).
    std::vector<uint8_t> pixelsOf(const std::string& path) const
    {
        const auto fb = editor->framebuffer();
        const CViewRect r = rect(path);
        std::vector<uint8_t> bytes;
        for (int32_t y = int32_t(r.y); y < int32_t(r.y + r.height) && y < fb.height; ++y)
            for (int32_t x = int32_t(r.x); x < int32_t(r.x + r.width) && x < fb.width; ++x)
                bytes.insert(bytes.end(), fb.pixels + y * fb.stride + 4 * x, fb.pixels + y * fb.stride + 4 * x + 3);
        return bytes;
    }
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
    raiseLo();
    const double second = audio(kEqGain, 0);
    ASSERT_GT(second, first);
    EXPECT_FALSE(isB(kAb));
    EXPECT_EQ(color(kAb + ".labels.a"), "Selection");
    EXPECT_EQ(color(kAb + ".labels.b"), "ButtonAB");
    const std::string copyTitleA = find(kAbCopy)->getAttrString(CString("title")).toStdString();

    // A/B: the first values come back, the host is told, B is shown.
    instance->hostLog.clear();
    clickAt(kAb);
    EXPECT_EQ(audio(kEqGain, 0), first);
    ASSERT_TRUE(instance->hostValues.count(lo));
    EXPECT_DOUBLE_EQ(instance->hostValues[lo], instance->getExtParam(lo)->getNormalizedValue());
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
        return matchesGoldenWindow(name, desktop.ui, editor->renderer()->getContentView(), {2, 0.005});
    }
};

TEST_F(TitleBarPicture, WithSideBActive)
{
    attach();
    clickAt(kAb);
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
