#pragma once
// A drag on a view of an editor whose "ui" holds the global settings of the
// product data (GlobalSettingsFixture.h), the shared window data and a
// palette; `window` is a root view. The pointer is moved as the window's
// mouse events move it: through the input state record's event position.

#include "GlobalSettingsFixture.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CDragInfo.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/LogCapture.h"

#include <memory>

namespace zel::test {

inline const CCreatorRecord kDragClasses[] = {
    {"test:view", &CView::create, &CView::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
};

class DragTest : public GlobalSettingsTest {
protected:
    void SetUp() override
    {
        GlobalSettingsTest::SetUp();
        registerMissingClasses(kDragClasses);
        editor = std::make_unique<SettingsEditor>();
        ASSERT_NE(editor->settings(), nullptr);
        window = addWindow(editor->ui);
        ASSERT_NE(window, nullptr);
        log.clear();
    }
    void TearDown() override
    {
        editor.reset();
        GlobalSettingsTest::TearDown();
    }

    // The shared window data, a palette and a root view under `ui`.
    static CView* addWindow(CObject* ui)
    {
        addInitialised(ui, CWindowSharedData::kTag, "window-shared-data");
        CObject* palette = nullptr;
        EXPECT_OK(ui->addChild(&palette, CString(CDynamicPalette::kTag), CString("palette"), false));
        EXPECT_OK(palette->init());
        CAttrMap rootAttrs;
        rootAttrs.get("is-root-view").setBool(true);
        return static_cast<CView*>(addInitialised(ui, "test:view", "window", &rootAttrs));
    }

    CHIDInfo& hid() { return window->getWindowSharedData()->getHIDInfo(); }
    // A mouse event at (x, y) screen points.
    void pointerAt(double x, double y)
    {
        hid().eventX = hid().pointerX = x;
        hid().eventY = hid().pointerY = y;
    }
    void pointerBy(double dx, double dy) { pointerAt(hid().eventX + dx, hid().eventY + dy); }
    void setBackingFactor(double factor) { window->getArea()->setScales(factor, factor); }
    void setShared(const char* name, const char* value)
    {
        EXPECT_OK(editor->sharedSetting(name)->setValue(CString(value)));
        editor->runPosted();
    }

    LogCapture log;
    std::unique_ptr<SettingsEditor> editor;
    CView* window = nullptr;
};

} // namespace zel::test
