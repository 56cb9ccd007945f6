#pragma once
// The product's editor as a host opens it, headless: the application
// started from the product's definition, one plug-in instance built from
// the product data (fresh, at its defaults, silent), and the built-in
// "UserInterface.xml" attached to it on the headless desktop with its
// virtual clock. The pointer starts parked off the window.
//
//   MainWindowTest: attach(), then view("c.offline-holder.frame"),
//   rect(...) in window points, framebuffer() of the main window.

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStringArray.h"
#include "ProductResources.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewBasePlacement.h"
#include "UI/Windows/CWindowRenderer.h"
#include "ZdrProduct.h"
#include "support/AudioParamAccess.h"
#include "support/HeadlessDesktop.h"
#include "support/HeadlessEditor.h"
#include "support/LibraryWork.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// An instance as a host holds it, noting what it tells the host: "begin 2",
// "perform 2", "end 2" (host parameter indexes) and "program", and the last
// normalized value of each parameter.
class CEditorHostInstance : public CAudioWrapper {
public:
    void setHostParam(uint32_t index, double value) override
    {
        hostLog.push_back("perform " + std::to_string(index));
        hostValues[index] = value;
    }
    void onProgramChanged() override { hostLog.push_back("program"); }
    void beginHostEdit(uint32_t index) override { hostLog.push_back("begin " + std::to_string(index)); }
    void endHostEdit(uint32_t index) override { hostLog.push_back("end " + std::to_string(index)); }

    std::vector<std::string> hostLog;
    std::map<uint32_t, double> hostValues;
};

class MainWindowTest : public ::testing::Test {
protected:
    // Far from the host window at (100, 100).
    static constexpr CUIPoint kParkedPointer{2000, 1500};

    static void SetUpTestSuite()
    {
        CApplication::staticInit(productDefinition());
        CResourceDirectory::registerDirectory(zelProductResources);
    }

    void SetUp() override
    {
        instance = std::make_unique<CEditorHostInstance>();
        ASSERT_OK(instance->init());
        instance->start();
        desktop.ui.movePointer(kParkedPointer);
    }
    void TearDown() override
    {
        editor.reset();
        desktop.pump();
        instance.reset();
    }

    // Attaches the editor at the UI scale `visualScale` and lets the first
    // frames render.
    void attach(double visualScale = 1.0)
    {
        editor = std::make_unique<HeadlessEditor>(desktop, instance->getRoot());
        ASSERT_OK(editor->attach(CEditorAttach::kTreeName, visualScale));
        ASSERT_TRUE(editor->attached());
        settle();
    }
    // A few render ticks: enough for timers, pending layer preparation and
    // the paint that follows them; then, while the library's worker has work
    // on its way (a store, a bank file read, maybe submitted by the ticks),
    // that work done and more ticks to run its answers.
    void settle(int ticks = 6)
    {
        desktop.pumpTicks(ticks);
        finishLibraryWork([&] { desktop.pumpTicks(ticks); });
    }

    // The object at `path` under the main window ("" the window itself).
    CObject* find(const std::string& path) const
    {
        const std::string full = path.empty() ? "ui.main-window" : "ui.main-window." + path;
        return editor->uiRoot()->findObject(CString(full.c_str()));
    }
    CViewBasePlacement* view(const std::string& path) const { return dynamic_cast<CViewBasePlacement*>(find(path)); }
    // The view's rectangle in window pixels (points at scale 1).
    CViewRect rect(const std::string& path) const
    {
        CViewBasePlacement* v = view(path);
        if (v == nullptr || v->getArea() == nullptr)
            return {-1, -1, -1, -1};
        const CViewArea* a = v->getArea();
        using Var = CViewArea::Var;
        return {a->value(Var::x), a->value(Var::y), a->value(Var::width), a->value(Var::height)};
    }

    // The master registry's undo positions and titles, "position|a|b".
    std::string undoHistory() const
    {
        CStringArray titles;
        uint32_t position = 0;
        instance->getParamRegistry()->getUndo()->getHistory(titles, position);
        std::string text = std::to_string(position);
        for (const CString& title : titles)
            text += "|" + title.toStdString();
        return text;
    }

    HeadlessDesktop desktop;
    std::unique_ptr<CEditorHostInstance> instance;
    std::unique_ptr<HeadlessEditor> editor;
};

inline constexpr const char* kEqGain = "plugin.modMain.modZDR33.eq-params.gain";
inline constexpr const char* kBypass = "plugin.modMain.bypass-enable";
// The Lo band's knob, under the main window's content view.
inline constexpr const char* kLoKnob = "c.panels.frame-simple-color.eq-knobs.column-lo.knob2.knob-base";

// The main window driven with the pointer and keys of the headless desktop.
class MainWindowInput : public MainWindowTest {
protected:
    // Window pixels per point of the main window (the content scale).
    double pixelsPerPoint() const { return desktop.ui.backingScale(editor->renderer()->getContentView()); }
    // The global point at (dx, dy) window pixels from the top left of a
    // view.
    CUIPoint at(const std::string& path, double dx, double dy) const
    {
        const CViewRect r = rect(path);
        const double s = pixelsPerPoint();
        return CUIPoint{HeadlessEditor::kHostFrame.x + (r.x + dx) / s, HeadlessEditor::kHostFrame.y + (r.y + dy) / s};
    }
    CUIPoint centre(const std::string& path) const
    {
        const CViewRect r = rect(path);
        return at(path, r.width / 2, r.height / 2);
    }
    // Presses the view at `path`, holds it while its popup opens, releases.
    void pressAndRelease(const std::string& path)
    {
        desktop.ui.movePointer(centre(path));
        desktop.ui.press();
        settle(20);
        desktop.ui.release();
        settle();
    }
    // The global point of item `index` of the list of the popup window at
    // `popup` (items 18 points high at UI scale 1).
    CUIPoint itemPoint(const std::string& popup, int index)
    {
        auto* renderer = dynamic_cast<CWindowRenderer*>(find(popup + ".window-renderer"));
        if (renderer == nullptr)
            return CUIPoint{-1, -1};
        const CUIRect window = desktop.ui.frame(renderer->getContentView());
        const CViewRect list = rect(popup + ".main-frame.list");
        const double s = desktop.ui.backingScale(renderer->getContentView());
        return CUIPoint{window.x + list.x / s + 10, window.y + list.y / s + 18.0 * index + 9};
    }
    // Clicks item `index` of that list, then lets the opener and the audio
    // side answer.
    void clickItem(const std::string& popup, int index)
    {
        ASSERT_NE(find(popup + ".window-renderer"), nullptr) << popup;
        desktop.ui.click(itemPoint(popup, index));
        settle(20);
    }
    double audio(const char* name, int32_t element = 0)
    {
        return audioValue(instance->getParamCollector()->getSharedParam(CString(name)), 0, element);
    }
};

} // namespace zel::test
