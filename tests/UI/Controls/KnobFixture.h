#pragma once
// The knob over the editor parameter fixture, under real mouse input: the
// tree "Knob.xml" (the tree says what it holds) loaded under the fixture's
// "ui" on a headless desktop of one screen at a backing factor of 2, its
// main window "ui.main" inside a host window at (100, 50). Knobs are made
// from the run-time template "knob-base" into the main window (`addKnob`).
//
// Input is scripted as the content view hands it to the window: raw
// "mouse-button", "mouse-move" and "mouse-wheel" events at global points,
// through the window's mouse dispatch to the knob.

#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kKnobClasses[] = {
    {CKnob::kTag, &CKnob::create, &CKnob::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {CColorSwatch::kTag, &CColorSwatch::create, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CViewState::bindClass},
    {CKnobLabels::kTag, &CKnobLabels::create, &CKnobLabels::bindClass},
    {CMultiChangeDisplay::kTag, &CMultiChangeDisplay::create, &CMultiChangeDisplay::bindClass},
};

inline const CScreenInfo kKnobScreen{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 2.0};
inline constexpr CUIRect kKnobHostFrame{100, 50, 300, 140};

class KnobTest : public EditorParamTest {
protected:
    static constexpr int32_t kButtonL = 76;
    static constexpr int32_t kButtonR = 82;

    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kKnobClasses);
        startupListItemTexts();
        previousUI = CPlatformUI::setInstance(&platform);
        platform.setScreens({kKnobScreen});
        EditorParamTest::SetUp();
        host = platform.addHostWindow(kKnobHostFrame);
        ASSERT_OK(uiRoot->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
        loadEditorTree("Knob.xml");
        drain();
        mainView = dynamic_cast<CView*>(ui->findObject(CString("ui.main")));
        ASSERT_NE(mainView, nullptr);
        window = mainView->getWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isOpen());
        ASSERT_OK(window->runEvent(CString("update-pixel-size")));
        ASSERT_EQ(window->getPixelRatio(), 2.0);
        settings = dynamic_cast<CGlobalSettings*>(ui->findObject(CString("ui.global-settings")));
        ASSERT_NE(settings, nullptr);
        setActiveGroups({"G1;2", "G3;4"});
        clearSent();
    }
    void TearDown() override
    {
        EditorParamTest::TearDown();
        CPlatformUI::setInstance(previousUI);
        shutdownListItemTexts();
    }

    // A knob wrapper "name" from "knob-base" at (x, y) points in the main
    // window, with further attributes; its knob.
    CKnob* addKnob(const char* name, double x, double y, const CAttrList& attrs = {})
    {
        CAttrMap pending;
        const std::string border = "t" + std::to_string(int(y)) + " l" + std::to_string(int(x));
        pending.get(CString("outer-border")).setText(CString(border.c_str()));
        for (const auto& [key, text] : attrs)
            pending.get(CString(key.c_str())).setText(CString(text.c_str()));
        CObject* made = nullptr;
        EXPECT_OK(mainView->createChild(&made, CString("knob-base"), CString(name), true, &pending, nullptr));
        EXPECT_OK(mainView->updateLayout());
        drain();
        CKnob* knob = made != nullptr ? dynamic_cast<CKnob*>(made->findChild(CString(CKnob::kKnobName))) : nullptr;
        if (knob != nullptr)
            setListItems(knob->findObject(CString(".multichange-display.active-audio-groups")), activeGroups);
        return knob;
    }
    // The selector's active groups and every knob's display list.
    void setActiveGroups(const std::vector<std::string>& items)
    {
        activeGroups = items;
        setListItems(ui->findObject(CString("ui.active-groups")), items);
        for (CKnob* knob : knobs())
            setListItems(knob->findObject(CString(".multichange-display.active-audio-groups")), items);
    }
    static void setListItems(CObject* object, const std::vector<std::string>& items)
    {
        auto* values = dynamic_cast<CValueList*>(object);
        ASSERT_NE(values, nullptr);
        CStringArray list;
        for (const std::string& item : items)
            list.add(CString(item.c_str()));
        ASSERT_OK(values->setValues(list));
    }
    std::vector<CKnob*> knobs() const
    {
        std::vector<CKnob*> out;
        for (CObject* child : mainView->getChildren())
            if (auto* knob = dynamic_cast<CKnob*>(child->findChild(CString(CKnob::kKnobName))))
                out.push_back(knob);
        return out;
    }

    // --- values
    static double norm(CKnob* knob, int32_t group = CUIParam::kCurrentGroup)
    {
        return knob->getUIParam()->getNormValue(knob->getElement(), group)[0];
    }
    static double display(CKnob* knob, int32_t group = CUIParam::kCurrentGroup)
    {
        return knob->getUIParam()->normToDisplay(0, norm(knob, group));
    }
    size_t undoCount() { return undoHistory(*base).size(); }

    // --- input: global points, (dx, dy) points from the knob's top left
    CUIPoint at(CView* view, double dx, double dy) const
    {
        CError::logAndRelease(window->updateActualPos(true));
        const double ratio = window->getPixelRatio();
        const CViewRect& frame = view->getPlacedRect();
        return CUIPoint{window->getActualPosX() + frame.x / ratio + dx, window->getActualPosY() + frame.y / ratio + dy};
    }
    // The knob's centre plus (dx, dy) points.
    CUIPoint fromCentre(CKnob* knob, double dx, double dy) const
    {
        const double ratio = window->getPixelRatio();
        return at(knob, knob->getCenterX() / ratio + dx, knob->getCenterY() / ratio + dy);
    }
    CAttrMap rawArgs(const CUIPoint& p) const
    {
        CAttrMap args;
        args.get("is-button-l").setInt(buttonL);
        args.get("is-button-r").setInt(buttonR);
        args.get("is-alt").setInt(mods.alt);
        args.get("is-ctrl").setInt(mods.ctrl);
        args.get("is-shift").setInt(mods.shift);
        args.get("x").setDouble(p.x);
        args.get("y").setDouble(p.y);
        return args;
    }
    void button(const CUIPoint& p, int32_t code, bool down, bool doubleClick = false)
    {
        (code == kButtonL ? buttonL : buttonR) = down;
        CAttrMap args = rawArgs(p);
        args.get("button").setInt(code);
        args.get("is-button-down").setInt(down);
        args.get("is-double-click").setInt(doubleClick);
        EXPECT_OK(window->runEvent(CString("mouse-button"), args));
        pointer = p;
    }
    void press(const CUIPoint& p, int32_t code = kButtonL, bool doubleClick = false)
    {
        move(p);
        button(p, code, true, doubleClick);
    }
    void release(int32_t code = kButtonL) { button(pointer, code, false); }
    void move(const CUIPoint& p)
    {
        CAttrMap args = rawArgs(p);
        EXPECT_OK(window->runEvent(CString("mouse-move"), args));
        pointer = p;
    }
    // Point steps from the last position.
    void moveBy(double dx, double dy, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            move(CUIPoint{pointer.x + dx, pointer.y + dy});
    }
    void wheel(const CUIPoint& p, int delta)
    {
        CAttrMap args = rawArgs(p);
        args.get("delta").setInt(delta);
        EXPECT_OK(window->runEvent(CString("mouse-wheel"), args));
    }
    // Presses at the point, drags `steps` points up, releases; then the
    // drain that brings the undo history up to date.
    void dragUp(const CUIPoint& p, int steps, int32_t code = kButtonL)
    {
        press(p, code);
        moveBy(0, -1, steps);
        release(code);
        drain();
    }
    void setTime(double seconds) { mainView->getWindowSharedData()->setCurrentTime(seconds); }
    CError* renderTick() { return window->raiseEvent(CString(CWindowRenderer::kRenderEvent)); }

    CHeadlessPlatformUI platform;
    CPlatformUI* previousUI = nullptr;
    uint64_t host = 0;
    CView* mainView = nullptr;
    CWindowRenderer* window = nullptr;
    CGlobalSettings* settings = nullptr;
    CUIPoint pointer{0, 0};
    std::vector<std::string> activeGroups;
    struct Mods {
        bool alt, ctrl, shift;
    } mods{false, false, false};
    int32_t buttonL = 0;
    int32_t buttonR = 0;
};

} // namespace zel::test
