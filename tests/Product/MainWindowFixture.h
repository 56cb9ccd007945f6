#pragma once
// The product's editor as a host opens it, headless: the application
// started from the product's definition, one plug-in instance built from
// the product data (fresh, at its defaults, silent), and the built-in
// "UserInterface.xml" attached to it on the headless desktop with its
// virtual clock. The pointer starts parked off the window.
//
//   MainWindowTest: attach(), then view("c.offline-holder.frame"),
//   rect(...) in window points, framebuffer() of the main window.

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
#include "ZdrProduct.h"
#include "support/HeadlessDesktop.h"
#include "support/HeadlessEditor.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zel::test {

// An instance as a host holds it; the host's side of the callbacks is not
// looked at here.
class CEditorHostInstance : public CAudioWrapper {
public:
    void setHostParam(uint32_t, double) override {}
    void onProgramChanged() override {}
    void beginHostEdit(uint32_t) override {}
    void endHostEdit(uint32_t) override {}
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
    // the paint that follows them.
    void settle(int ticks = 6) { desktop.pumpTicks(ticks); }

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

} // namespace zel::test
