// The title bar's buttons as a user sees them with the pointer: hovering
// and pressing change a button's face at a glance, and undo and redo look
// disabled while there is nothing to undo or redo.

#include "MainWindowFixture.h"

#include "UI/Windows/CWindowRenderer.h"
#include "support/FreshSettingsFolder.h"
#include "support/PngImage.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// A plain change of a face: its pixels differ by this many levels of 255 on
// average over the face and the three channels.
constexpr double kVisibleChange = 12.0;


} // namespace

class MainWindowButtonStates : public MainWindowTest {
protected:
    // The session's bank alone, whatever banks an earlier test stored.
    void SetUp() override
    {
        const CProductDefinition& product = productDefinition();
        settings.emplace(product.vendor, product.group, product.product);
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        settings.reset();
    }

    CUIPoint centre(const std::string& path) const
    {
        const CViewRect r = rect(path);
        return CUIPoint{HeadlessEditor::kHostFrame.x + r.x + r.width / 2, HeadlessEditor::kHostFrame.y + r.y + r.height / 2};
    }
    // The face of a button: its rectangle without the outer 2 pixels (the
    // edge and its shadow), as RGB bytes.
    std::vector<uint8_t> face(const std::string& path)
    {
        const CPixelView window = windowPixels(desktop.ui, editor->renderer()->getContentView());
        const std::vector<uint8_t> rgb = rgbOf(window);
        const CViewRect r = rect(path);
        std::vector<uint8_t> out;
        for (int y = int(r.y) + 2; y < int(r.y + r.height) - 2; ++y)
            for (int x = int(r.x) + 2; x < int(r.x + r.width) - 2; ++x)
                for (int c = 0; c < 3; ++c)
                    out.push_back(rgb[(size_t(y) * size_t(window.width) + size_t(x)) * 3 + size_t(c)]);
        return out;
    }
    static double meanChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size() || a.empty())
            return -1.0;
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(int(a[i]) - int(b[i]));
        return sum / double(a.size());
    }

    std::optional<FreshSettingsFolder> settings;
};

// Hover, press and release each title-bar button that is enabled at the
// start (undo and redo, disabled, do not react; the A/B button's letters
// take its pointer and are left out here).
TEST_F(MainWindowButtonStates, HoverAndPressChangeEachTitleBarButtonPlainly)
{
    attach();
    const char* buttons[] = {"show-hints-switch", "button-popup-presets-main", "button-popup-presets-quick",
                             "ab-copy", "audio-bypass-switch", "settings"};
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        const std::string path = std::string("window-title.") + name;
        ASSERT_NE(view(path), nullptr);
        desktop.ui.movePointer(kParkedPointer);
        settle(12);
        const std::vector<uint8_t> idle = face(path);
        desktop.ui.movePointer(centre(path));
        settle(12);
        const std::vector<uint8_t> hovered = face(path);
        EXPECT_GE(meanChange(idle, hovered), kVisibleChange) << "hover";
        const std::string button = name;
        if (button != "show-hints-switch" && button != "ab-copy")
            continue; // a press opens a window or a list, or toggles the bypass
        desktop.ui.press();
        settle(3);
        EXPECT_GE(meanChange(hovered, face(path)), kVisibleChange) << "press";
        desktop.ui.release();
        settle(12);
    }
}

// With an empty history undo and redo are disabled, and their faces show it
// against the same buttons enabled.
TEST_F(MainWindowButtonStates, UndoLooksDisabledUntilThereIsSomethingToUndo)
{
    attach();
    const std::string undo = "window-title.history.button-undo";
    const std::string redo = "window-title.history.button-redo";
    settle(12);
    const std::vector<uint8_t> undoDisabled = face(undo), redoDisabled = face(redo);
    // A change makes undo possible; undoing it makes redo possible.
    const CUIPoint knob = centre(kLoKnob);
    desktop.ui.drag(knob, CUIPoint{knob.x, knob.y - 20});
    desktop.ui.movePointer(kParkedPointer);
    settle(12);
    EXPECT_GE(meanChange(undoDisabled, face(undo)), kVisibleChange) << "undo enabled";
    desktop.ui.click(centre(undo));
    desktop.ui.movePointer(kParkedPointer);
    settle(12);
    EXPECT_GE(meanChange(redoDisabled, face(redo)), kVisibleChange) << "redo enabled";
}

// The preset manager opened from the title bar with the session's bank
// selected: the bank can't be deleted and its presets can't be added to,
// deleted or updated, and those buttons' faces show it against the enabled
// ones beside them (the face's most common colour, its glyph left out).
TEST_F(MainWindowButtonStates, ThePresetManagersButtonsWithNothingToActOnLookDisabled)
{
    attach();
    const std::string opener = "window-title.button-popup-presets-main";
    desktop.ui.click(centre(opener));
    desktop.ui.movePointer(kParkedPointer);
    settle(20);
    const std::string manager = "ui.main-window." + opener + ".popup-1";
    auto* renderer = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(CString((manager + ".window-renderer").c_str())));
    ASSERT_NE(renderer, nullptr);
    const CPixelView window = windowPixels(desktop.ui, renderer->getContentView());
    const std::vector<uint8_t> rgb = rgbOf(window);
    // The most common colour of a button's face (inside its edge).
    auto faceColour = [&](const std::string& button) {
        auto* v = dynamic_cast<CViewBasePlacement*>(editor->uiRoot()->findObject(CString((manager + "." + button).c_str())));
        EXPECT_NE(v, nullptr) << button;
        std::map<uint32_t, int> counts;
        if (v == nullptr || v->getArea() == nullptr)
            return 0u;
        const CViewArea* a = v->getArea();
        using Var = CViewArea::Var;
        for (int y = int(a->value(Var::y)) + 3; y < int(a->value(Var::y) + a->value(Var::height)) - 3; ++y)
            for (int x = int(a->value(Var::x)) + 3; x < int(a->value(Var::x) + a->value(Var::width)) - 3; ++x) {
                const size_t i = (size_t(y) * size_t(window.width) + size_t(x)) * 3;
                ++counts[(uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]];
            }
        return std::max_element(counts.begin(), counts.end(), [](const auto& p, const auto& q) { return p.second < q.second; })
            ->first;
    };
    auto levels = [](uint32_t a, uint32_t b) {
        double sum = 0.0;
        for (int shift : {16, 8, 0})
            sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        return sum / 3.0;
    };
    const uint32_t enabled = faceColour("c.banks.buttons.add");
    EXPECT_EQ(faceColour("c.presets.buttons.activate"), enabled);
    for (const char* disabled : {"c.banks.buttons.delete", "c.presets.buttons.add", "c.presets.buttons.delete",
                                 "c.presets.buttons.replace"}) {
        SCOPED_TRACE(disabled);
        EXPECT_GE(levels(faceColour(disabled), enabled), kVisibleChange);
    }
}
