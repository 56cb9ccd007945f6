// The product's main window on a real instance, attached headless as a host
// attaches it: its layout against the design, its pictures, and a smoke
// test of the controls that reach the audio side.

#include "MainWindowFixture.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "UI/Controls/CFrame.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/AudioParamAccess.h"
#include "support/WindowCapture.h"

#include <algorithm>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

struct CDesignRect {
    std::string path; // under the main window
    CViewRect rect;   // points at scale 1
};

// The design: 542 x 208, title bar 0-28, status line 190-208, the panels
// 59.5 % and 40.5 % of the 534 points inside 4-point margins, knob groups
// of 96 x 121 centred at 1/6, 3/6 and 5/6 of the EQ panel and in the left
// half of the IN/OUT panel.
constexpr double kPanelTop = 32.0, kPanelHeight = 154.0;
constexpr double kEqLeft = 4.0, kEqWidth = 534.0 * 0.595;
constexpr double kIoLeft = kEqLeft + kEqWidth, kIoWidth = 534.0 * 0.405;
constexpr double kGroupWidth = 96.0, kGroupHeight = 121.0;

constexpr double groupLeft(double centre) { return centre - kGroupWidth / 2.0; }

const std::string kEq = "c.panels.frame-simple-color";
const std::string kIo = "c.panels.frame-simple-color#1";

} // namespace

TEST_F(MainWindowTest, LaysOutAsDesigned)
{
    attach();
    const double groupTop = kPanelTop + 18.0 + (kPanelHeight - 18.0 - 6.0 - kGroupHeight) / 2.0;
    const std::vector<CDesignRect> design = {
        {"", {0, 0, 542, 208}},
        {"window-title", {0, 0, 542, 28}},
        {"window-title.show-hints-switch", {2, 2, 25, 24}},
        {"window-title.settings", {515, 2, 25, 24}},
        {"c", {0, 28, 542, 180}},
        {"c.window-status", {0, 190, 542, 18}},
        {"c.window-status.frame", {0, 190, 542, 18}},
        {kEq, {kEqLeft, kPanelTop, kEqWidth, kPanelHeight}},
        {kEq + ".frame-round", {kEqLeft + 6, kPanelTop + 18, kEqWidth - 12, kPanelHeight - 18 - 6}},
        {kIo, {kIoLeft, kPanelTop, kIoWidth, kPanelHeight}},
        {kEq + ".eq-knobs.column-lo.knob2", {groupLeft(kEqLeft + kEqWidth / 6), groupTop, kGroupWidth, kGroupHeight}},
        {kEq + ".eq-knobs.column-mid.knob2", {groupLeft(kEqLeft + kEqWidth / 2), groupTop, kGroupWidth, kGroupHeight}},
        {kEq + ".eq-knobs.column-hi.knob2",
         {groupLeft(kEqLeft + kEqWidth * 5 / 6), groupTop, kGroupWidth, kGroupHeight}},
        {kIo + ".column-gain.knob2", {groupLeft(kIoLeft + kIoWidth / 4), groupTop, kGroupWidth, kGroupHeight}},
        // Inside a group: caption 14, knob 88 x 88, read-out 40 x 16.25.
        {kEq + ".eq-knobs.column-lo.knob2.knob-base",
         {groupLeft(kEqLeft + kEqWidth / 6) + 4, groupTop + 14, 88, 88}},
        {kEq + ".eq-knobs.column-lo.knob2.readout",
         {kEqLeft + kEqWidth / 6 - 20, groupTop + 14 + 88, 40, 16.25}},
    };
    for (const CDesignRect& d : design) {
        SCOPED_TRACE(d.path);
        ASSERT_NE(view(d.path), nullptr);
        const CViewRect r = rect(d.path);
        EXPECT_NEAR(r.x, d.rect.x, 1.0);
        EXPECT_NEAR(r.y, d.rect.y, 1.0);
        EXPECT_NEAR(r.width, d.rect.width, 1.0);
        EXPECT_NEAR(r.height, d.rect.height, 1.0);
    }
    // Each panel's caption is a gap in the frame's top edge, centred.
    for (const std::string& panel : {kEq, kIo}) {
        SCOPED_TRACE(panel);
        const CViewRect p = rect(panel), c = rect(panel + ".caption");
        EXPECT_NEAR(c.x + c.width / 2, p.x + p.width / 2, 1.0);
        EXPECT_NEAR(c.y, kPanelTop, 1.0);
        EXPECT_NEAR(c.height, 18.0, 0.01);
        EXPECT_LT(c.width, p.width / 2);
        // The top edge runs through the caption's middle, on both sides of it.
        auto* frame = dynamic_cast<CFrame*>(view(panel));
        ASSERT_NE(frame, nullptr);
        for (CFrame::Column side : {CFrame::Column::kCentre, CFrame::Column::kTitleSegment}) {
            const CViewRect& edge = frame->getCellRect(CFrame::cellIndex(side, CFrame::Row::kTop));
            ASSERT_GT(edge.width, 0.0);
            EXPECT_NEAR(p.y + edge.y, c.y + c.height / 2, 1.0);
        }
    }
    // The title bar's buttons run from the left, 2 points apart, in order.
    const char* order[] = {"show-hints-switch", "button-popup-presets-main", "button-popup-presets-quick", "history",
                           "ab", "ab-copy", "quality-selector", "audio-bypass-switch"};
    double right = 0.0;
    for (const char* name : order) {
        SCOPED_TRACE(name);
        const CViewRect r = rect(std::string("window-title.") + name);
        EXPECT_NEAR(r.x, right + 2.0, 0.01);
        EXPECT_NEAR(r.y, 2.0, 0.01);
        EXPECT_NEAR(r.height, 24.0, 0.01);
        right = r.x + r.width;
    }
    // The level meter sits centred in the right half of the IN/OUT panel:
    // two columns of 12-point lamps with a 28-point gap for the scale, six
    // rows 0.87 lamps apart.
    const CViewRect meter = rect(kIo + ".column-meter.level-meter-simple");
    EXPECT_NEAR(meter.x + meter.width / 2, kIoLeft + kIoWidth * 3 / 4, 1.0);
    EXPECT_NEAR(meter.width, 2 * 12 + 28, 0.01);
    EXPECT_NEAR(meter.height, 6 * 0.87 * 12, 0.5);
    EXPECT_LE(meter.width, kIoWidth / 2);
}

TEST_F(MainWindowTest, TheLevelMeterLabelsItsRowsFromTheThresholds)
{
    attach();
    const std::string meter = kIo + ".column-meter.level-meter-simple";
    const CViewRect m = rect(meter);
    const char* titles[] = {"OL", "0", "-6", "-12", "-24", "-48"};
    for (int row = 0; row < 6; ++row) {
        const std::string label = meter + (row == 0 ? ".label" : ".label#" + std::to_string(row));
        SCOPED_TRACE(label);
        ASSERT_NE(find(label), nullptr);
        EXPECT_EQ(find(label)->getAttrString(CString("title")).toStdString(), titles[row]);
        EXPECT_NEAR(rect(label).height, 0.87 * 12, 0.5);
        EXPECT_NEAR(rect(label).width, m.width, 0.01);
    }
}

TEST_F(MainWindowTest, TakesItsSizeAndTitleFromTheIdentity)
{
    attach();
    CObject* project = CObject::getSharedObject()->findObject(CString("project"));
    ASSERT_NE(project, nullptr);
    CObject* window = find("");
    EXPECT_EQ(window->getAttrString(CString("width")), project->getAttrString(CString("window-width")));
    EXPECT_EQ(window->getAttrString(CString("height")), project->getAttrString(CString("window-height")));
    EXPECT_EQ(window->getAttrString(CString("title")).toStdString(),
              "[IMG=is.kestrelin#Small] " + project->getAttrString(CString("app-name-title")).toStdString());
    // The title bar's hint names this build, not another platform's.
    const std::string hint = find("window-title")->getAttrString(CString("hint")).toStdString();
    EXPECT_NE(hint.find(" Version " + project->getAttrString(CString("app-version")).toStdString() + " ( build gcc-linux64 x86_64)"),
              std::string::npos)
        << hint;
}

TEST_F(MainWindowTest, TheThreeEqualizerKnobsShareOneBridge)
{
    attach();
    const char* columns[] = {"column-lo", "column-mid", "column-hi"};
    for (int element = 0; element < 3; ++element) {
        CObject* knob = find(kEq + ".eq-knobs." + columns[element] + ".knob2.knob-base");
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getAttrString(CString("bridge")), CString("ui.eq-gain-bridge"));
        EXPECT_EQ(knob->getAttrInt(CString("element")), element);
    }
}

// --- behaviour, through the pointer on the headless desktop

TEST_F(MainWindowInput, DraggingTheLowKnobUpChangesItsGainInOneUndoStep)
{
    attach();
    const std::string knob = kEq + ".eq-knobs.column-lo.knob2.knob-base";
    const double before = audio(kEqGain, 0);
    const double otherBefore = audio(kEqGain, 1);
    const std::string undoBefore = undoHistory();
    const CUIPoint from = centre(knob);
    desktop.ui.drag(from, CUIPoint{from.x, from.y - 20});
    settle();
    EXPECT_GT(audio(kEqGain, 0), before);
    EXPECT_EQ(audio(kEqGain, 1), otherBefore);
    const std::string undoAfter = undoHistory();
    EXPECT_EQ(std::count(undoAfter.begin(), undoAfter.end(), '|'), std::count(undoBefore.begin(), undoBefore.end(), '|') + 1)
        << undoBefore << " -> " << undoAfter;
}

TEST_F(MainWindowInput, TheBypassButtonTogglesTheBypass)
{
    attach();
    const std::string button = "window-title.audio-bypass-switch";
    const double before = audio(kBypass);
    desktop.ui.click(centre(button));
    settle();
    EXPECT_NE(audio(kBypass), before);
    EXPECT_TRUE(find(button)->getAttrBool(CString("is-active")) != (before != 0.0));
    desktop.ui.click(centre(button));
    settle();
    EXPECT_EQ(audio(kBypass), before);
}

// The "?" switch decides whether the status line shows the hint of what
// lies under the pointer; the choice holds while the editor is open.
TEST_F(MainWindowInput, TheHintsSwitchTurnsTheStatusLinesHintsOffAndOn)
{
    attach();
    const std::string knob = kEq + ".eq-knobs.column-lo.knob2.knob-base";
    const std::string hintSwitch = "window-title.show-hints-switch";
    const auto statusAfterHoveringLo = [&] {
        desktop.ui.movePointer(centre("window-title.label"));
        settle();
        desktop.ui.movePointer(centre(knob));
        settle();
        return find("c.window-status.frame.label")->getAttrString(CString("title")).toStdString();
    };
    const std::string loHint = statusAfterHoveringLo();
    EXPECT_FALSE(loHint.empty());
    for (const bool on : {false, true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        desktop.ui.click(centre(hintSwitch));
        settle();
        EXPECT_EQ(find(hintSwitch)->getAttrBool(CString("is-active")), on);
        EXPECT_EQ(find("")->getAttrBool(CString("is-show-hints")), on);
        EXPECT_EQ(statusAfterHoveringLo(), on ? loHint : "");
        EXPECT_EQ(statusAfterHoveringLo(), on ? loHint : "") << "still so after the pointer came back";
    }
}

// --- pictures: fixed conditions (fresh instance at defaults, the default
// palette, the virtual clock, the pointer parked off the window, no input)

class MainWindowPicture : public MainWindowTest {
protected:
    static constexpr CImageTolerance kTolerance{2, 0.005};

    ::testing::AssertionResult matchesGolden(const std::string& name)
    {
        return matchesGoldenWindow(name, desktop.ui, editor->renderer()->getContentView(), kTolerance);
    }
};

TEST_F(MainWindowPicture, AtScaleOne)
{
    attach();
    EXPECT_TRUE(matchesGolden("main-window-x1"));
}

TEST_F(MainWindowPicture, AtContentScaleTwo)
{
    desktop.ui.setContentScale(2.0);
    attach();
    EXPECT_TRUE(matchesGolden("main-window-x2"));
}

TEST_F(MainWindowPicture, AtUIScaleOneAndAQuarter)
{
    attach(1.25);
    EXPECT_TRUE(matchesGolden("main-window-ui125"));
}

// The title bar's "Presets" button under the pointer, then pressed; undo
// and redo are disabled in every picture of a fresh instance.
TEST_F(MainWindowPicture, WithAHoveredAndAPressedTitleBarButton)
{
    attach();
    const CViewRect r = rect("window-title.button-popup-presets-main");
    desktop.ui.movePointer(CUIPoint{HeadlessEditor::kHostFrame.x + r.x + r.width / 2,
                                    HeadlessEditor::kHostFrame.y + r.y + r.height / 2});
    settle(12);
    EXPECT_TRUE(matchesGolden("main-window-hovered-button"));
    desktop.ui.press();
    settle(3);
    EXPECT_TRUE(matchesGolden("main-window-pressed-button"));
    desktop.ui.release();
    settle();
}

TEST_F(MainWindowTest, ShowsTheOffLineNoticeWhileTheHostRendersOffLine)
{
    attach();
    EXPECT_FALSE(view("c.offline-holder.frame")->isEffectivelyVisible());
    CAudioParam* offline = instance->getParamCollector()->getSharedParam(CString("plugin.modMain.host-offline"));
    ASSERT_NE(offline, nullptr);
    setAudioValues(offline, 0, {1.0});
    settle(12);
    ASSERT_TRUE(view("c.offline-holder.frame")->isEffectivelyVisible());
    // Centred on the content (0, 28, 542, 180); the latency notice stays
    // hidden by the setting's default.
    const CViewRect r = rect("c.offline-holder.frame");
    EXPECT_NEAR(r.x, 171.0, 1.0);
    EXPECT_NEAR(r.y, 98.0, 1.0);
    EXPECT_FALSE(view("c.offline-holder.frame-latency-view.frame-latency")->isEffectivelyVisible());
}

TEST_F(MainWindowPicture, WithTheOffLineNoticeShown)
{
    attach();
    setAudioValues(instance->getParamCollector()->getSharedParam(CString("plugin.modMain.host-offline")), 0, {1.0});
    settle(12);
    EXPECT_TRUE(matchesGolden("main-window-offline"));
}

TEST_F(MainWindowInput, TheTitleBarButtonsOpenTheirWindows)
{
    // The window opener works on its own timer (every 0.2 s); a window opened
    // from a button becomes the button's child "popup-N".
    const char* buttons[] = {"window-title.settings", "window-title.button-popup-presets-main"};
    attach();
    int popups = 0;
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        desktop.ui.click(centre(button));
        settle(20);
        const std::string popup = std::string(button) + ".popup-" + std::to_string(++popups);
        auto* renderer = dynamic_cast<CWindowRenderer*>(find(popup + ".window-renderer"));
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(renderer->isOpen());
        // Closed again, so that it covers no button of the next step.
        CAttrMap none;
        ASSERT_OK(renderer->runEvent(CString("close-window"), none));
        settle(20);
    }
}

TEST_F(MainWindowInput, TheQuickPresetButtonOpensItsPopupAndItsChoiceActivatesThePreset)
{
    attach();
    const std::string button = "window-title.button-popup-presets-quick";
    CAudioParamRegistry* registry = instance->getParamRegistry();
    ASSERT_GT(registry->getProgramCount(), 2);
    ASSERT_NE(registry->getCurrentProgram(), 2);
    // A press opens the banks as the button's popup.
    pressAndRelease(button);
    const std::string banks = button + ".popup-1";
    ASSERT_NE(find(banks), nullptr);
    // It opens just below the button on the screen, wherever the host put
    // the editor (the main window's place is asked of the platform).
    auto* popup = dynamic_cast<CWindowRenderer*>(find(banks + ".window-renderer"));
    ASSERT_NE(popup, nullptr);
    const CUIRect placed = desktop.ui.frame(popup->getContentView());
    const CUIPoint below = at(button, 0, rect(button).height);
    EXPECT_NEAR(placed.x, below.x, 2.0);
    EXPECT_NEAR(placed.y, below.y, 2.0);
    // The first bank (the session's programs) opens its list; its third
    // item is the program chosen.
    clickItem(banks, 0);
    const std::string programs = banks + ".main-frame.list.popup-2";
    ASSERT_NE(find(programs), nullptr);
    clickItem(programs, 2);
    EXPECT_EQ(registry->getCurrentProgram(), 2);
}

TEST_F(MainWindowInput, TheOversamplingSelectorShowsItsValueAndOpensItsList)
{
    attach();
    const std::string item = "window-title.quality-selector.object0.button";
    ASSERT_NE(find(item), nullptr);
    EXPECT_EQ(find(item)->getAttrString(CString("title")).toStdString(), "1X");
    pressAndRelease(item);
    EXPECT_NE(find(item + ".popup-1.window-renderer"), nullptr);
}
