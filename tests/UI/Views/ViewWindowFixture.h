#pragma once
// The window-service tests of views: the window tests' fixture with the
// tree "ViewWindows.xml" (a root view whose window is the recording window,
// a root view without one; the tree says what each view holds). The shared
// window data records the views it is asked to hover, and the view
// "ui.main.other.list.scroller-v.bar" its wheel events.

#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Windows/WindowFixture.h"
#include "support/RecordingWindow.h"

#include <string>
#include <vector>

namespace zel::test {

// Shared window data that records the views of `updateTopHover`.
class CHoverRecordingSharedData : public CWindowSharedData {
public:
    static CObject* create() { return new CHoverRecordingSharedData(); }
    CError* updateTopHover(CView* view) override
    {
        hovered.push_back(view != nullptr ? view->getFullName().toStdString() : "");
        return nullptr;
    }
    std::vector<std::string> hovered;
};

// A view that records the wheel events it runs.
class CWheelProbe : public CView {
public:
    static CObject* create() { return new CWheelProbe(); }
    CError* onMouseWheel(CAttrMap& args) override
    {
        CAttrValue* delta = args.findValue("delta-y");
        wheels.push_back(delta != nullptr ? delta->getDouble() : 0.0);
        return nullptr;
    }
    std::vector<double> wheels;
};

inline const CCreatorRecord kViewWindowClasses[] = {
    {CRecordingWindow::kTag, &CRecordingWindow::create, &CRecordingWindow::bindClass},
    {"test:hover-shared-data", &CHoverRecordingSharedData::create, &CObject::bindClass},
    {"test:wheel-probe", &CWheelProbe::create, &CView::bindClass},
};

class ViewWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kViewWindowClasses);
        WindowTest::SetUp();
        sharedData = dynamic_cast<CHoverRecordingSharedData*>(shared);
        ASSERT_NE(sharedData, nullptr);
        main = view("ui.main");
        recorder = dynamic_cast<CRecordingWindow*>(mainWindow);
        ASSERT_NE(recorder, nullptr);
        ASSERT_EQ(main->getWindow(), recorder);
        recorder->calls.clear();
        log.clear();
    }
    const char* treeFile() const override { return "ViewWindows.xml"; }
    const char* mainWindowRoot() const override { return "ui.main"; }

    // Sets an attribute and returns the first line of its error ("" when none).
    static std::string set(CObject* object, const char* name, const std::string& text)
    {
        CError* err = object->setAttribute(CString(name), CString(text.c_str()));
        const std::string first = err != nullptr ? errorLines(err).front() : "";
        CError::release(err);
        return first;
    }
    static std::string set(CObject* object, const char* name, double value)
    {
        CError* err = object->setAttributeDouble(CString(name), value);
        const std::string first = err != nullptr ? errorLines(err).front() : "";
        CError::release(err);
        return first;
    }

    CView* view(const char* path) const { return dynamic_cast<CView*>(root->findObject(CString(path))); }
    CHIDInfo& hid() const { return sharedData->getHIDInfo(); }
    // What the layout does with new rectangles.
    static void place(CView* v, const CViewRect& frame, const CViewRect& clip)
    {
        v->getArea()->setFrameRect(frame);
        v->getArea()->setClipRect(clip);
        EXPECT_OK(v->handleViewAreaUpdate(frame, clip));
    }

    // The window tests' `shared`, as what it is here.
    CHoverRecordingSharedData* sharedData = nullptr;
    CView* main = nullptr;
    CRecordingWindow* recorder = nullptr;
};

} // namespace zel::test
