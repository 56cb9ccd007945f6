#pragma once
// The view-state, view-command and control-event tests: the fixture tree
// "ViewBehaviour.xml" loaded under a plain root with a notify server, the
// editor's event bridge on a test main loop, and the debug log captured.
// Recording targets and recording views write the events run on them into
// the shared trace (support/RecordingTarget.h).

#include "Core/CAppData.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CMainLoop.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/CTestMainLoop.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/RecordingTarget.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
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
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {"ui:param-data", &CObject::createPlain, &CObject::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
    {"test:event-recording-view", &CEventRecordingView::create, &CEventRecordingView::bindClass},
};

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;
using Trace = std::vector<std::string>;

class ViewBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewBehaviourClasses);
        startupListItemTexts();
        previousLoop = CMainLoop::setInstance(&loop);
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        std::ifstream in(std::string(ZEL_TEST_TREES) + "/ViewBehaviour.xml", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        ASSERT_OK(CObject::loadCompiledData(root, CString("ViewBehaviour.xml"),
                                            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                                            false));
        main = view("ui.main");
        ASSERT_NE(main, nullptr);
        trace().clear();
        log.clear();
    }
    void TearDown() override
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
        shutdownListItemTexts();
    }

    CObject* object(const char* path) const { return root->findObject(CString(path)); }
    CView* view(const char* path) const { return dynamic_cast<CView*>(object(path)); }
    static CViewBaseState::CStateData* data(CView* v) { return v->getStateData(); }

    // A child of `parent` made as product data makes it: added, its
    // attributes pending, its three stages run. The error of a stage (or
    // none) in `error`; without `error` the stages must succeed.
    CObject* make(CObject* parent, const char* tag, const char* name, Attrs attrs, CError** error = nullptr)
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
    CViewCommand* command(CObject* parent, const char* name, Attrs attrs)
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
    static CError* run(CObject* o, const char* event, Attrs args)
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
    // What the state changes bring about once they have settled: the
    // window's render events drive the morphs, kSettleSteps of them, each
    // kSettleStep seconds after the last on the editor clock.
    void settle()
    {
        auto* clock = dynamic_cast<CWindowSharedData*>(object("ui.window-shared-data"));
        CObject* window = object("ui.window");
        ASSERT_NE(clock, nullptr);
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < kSettleSteps; ++i) {
            clock->setCurrentTime(clock->getCurrentTime() + kSettleStep);
            ASSERT_OK(window->raiseEvent(CString("render")));
        }
    }
    static constexpr int kSettleSteps = 40;
    static constexpr double kSettleStep = 0.1;

    CTestMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    LogCapture log;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CView* main = nullptr;
    std::vector<char> bytes;
};

} // namespace zel::test
