#pragma once
// The view-state, view-command and control-event tests: the window tests'
// fixture with the tree "ViewBehaviour.xml" (its main view tree shown in the
// recording window; the tree says what each view holds). Recording targets
// and recording views write the events run on them into the shared trace
// (support/RecordingTarget.h).

#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/WindowFixture.h"
#include "support/RecordingTarget.h"
#include "support/RecordingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// A view that records the target vocabulary's events run on it.
class CEventRecordingView : public CView {
public:
    static CObject* create() { return new CEventRecordingView(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        bindRecordedEvents(info);
    }
};

inline const CCreatorRecord kViewBehaviourClasses[] = {
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CViewColorSlot::kTag, &CViewColorSlot::create, &CObject::bindClass},
    {"ui:param-data", &CObject::createPlain, &CObject::bindClass},
    {CRecordingWindow::kTag, &CRecordingWindow::create, &CRecordingWindow::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
    {"test:event-recording-view", &CEventRecordingView::create, &CEventRecordingView::bindClass},
};

using ViewAttrs = std::initializer_list<std::pair<const char*, const char*>>;
using Trace = std::vector<std::string>;

class ViewBehaviourTest : public WindowTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kViewBehaviourClasses);
        WindowTest::SetUp();
        main = view("ui.main");
        recorder = dynamic_cast<CRecordingWindow*>(mainWindow);
        ASSERT_NE(recorder, nullptr);
        ASSERT_EQ(main->getWindow(), recorder);
        trace().clear();
        log.clear();
    }
    const char* treeFile() const override { return "ViewBehaviour.xml"; }
    const char* mainWindowRoot() const override { return "ui.main"; }

    CObject* object(const char* path) const { return root->findObject(CString(path)); }
    CView* view(const char* path) const { return dynamic_cast<CView*>(object(path)); }
    static CViewBaseState::CStateData* data(CView* v) { return v->getStateData(); }

    // A child of `parent` made as product data makes it: added, its
    // attributes pending, its three stages run. The error of a stage (or
    // none) in `error`; without `error` the stages must succeed.
    CObject* make(CObject* parent, const char* tag, const char* name, ViewAttrs attrs, CError** error = nullptr)
    {
        CAttrMap pending;
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(value);
        CObject* child = nullptr;
        EXPECT_OK(parent->addChild(&child, CString(tag), CString(name), false));
        child->setPendingAttributes(&pending);
        CError* err = child->init();
        if (err == nullptr)
            err = child->postInit();
        if (err == nullptr)
            err = child->initChilds();
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        return child;
    }
    // A command made from the template "ui:view-command", as a button makes
    // its commands at run time.
    CViewCommand* command(CObject* parent, const char* name, ViewAttrs attrs)
    {
        CAttrMap pending;
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(value);
        CViewCommand* made = nullptr;
        EXPECT_OK(parent->createChild(&made, CString(CViewCommand::kTag), CString(name), true, &pending, nullptr));
        return made;
    }

    // The look the view shows: "<states key>|<colour state>|<range>".
    static std::string look(CView* v)
    {
        const CViewBaseState::CStateLook& l = v->getStateData()->currentLook;
        return str(l.statesKey) + "|" + str(l.colorState) + "|" + str(l.imageSetRange);
    }
    // The set state names, blank-separated in order.
    static std::string setStates(CView* v)
    {
        std::string names;
        for (auto& entry : v->getStateData()->setStates)
            names += (names.empty() ? "" : " ") + str(entry.key);
        return names;
    }
    static std::string attr(CObject* o, const char* name) { return str(o->getAttrString(CString(name))); }
    // Runs an event with arguments name=value.
    static CError* run(CObject* o, const char* event, ViewAttrs args)
    {
        CAttrMap map;
        for (const auto& [key, value] : args)
            map.get(key).setText(value);
        return o->runEvent(CString(event), map);
    }
    // The first line of an error (its message); "" for none.
    static std::string message(CError* err)
    {
        const std::string text = err != nullptr ? str(err->message()) : "";
        CError::release(err);
        return text;
    }
    // What the state changes bring about once they have settled: a few
    // "render" events of the window, which drive the morphs (the fixtures'
    // durations are 0), each kSettleStep seconds after the last on the
    // editor clock, since a morph ends once the clock has passed its end.
    void settle()
    {
        auto* clock = dynamic_cast<CWindowSharedData*>(object("ui.window-shared-data"));
        ASSERT_NE(clock, nullptr);
        const CString render(CWindowRenderer::kRenderEvent);
        for (int i = 0; i < kSettleSteps; ++i) {
            clock->setCurrentTime(clock->getCurrentTime() + kSettleStep);
            EXPECT_OK(recorder->raiseEvent(render));
        }
    }
    static constexpr int kSettleSteps = 3;
    static constexpr double kSettleStep = 0.1;

    CView* main = nullptr;
    CRecordingWindow* recorder = nullptr;
};

} // namespace zel::test
