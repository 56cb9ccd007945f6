#pragma once
// A window's view tree for the tile-grid tests: a root view (its parent is a
// plain object, so its init makes the window's sector map) and helpers that
// add views, place them as the layout does and read the grid. Every test
// ends with the check that no cell lists a view that is gone.

#include "Core/TestObjects.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "support/ClassRegistration.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kTestViewClasses[] = {
    {"test:view", &CView::create, &CView::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
};

class ViewTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kTestViewClasses);
        // What every view tree finds at "ui": the shared window data and
        // the palette.
        CObject* ui = addInitialised(root, "core:object", "ui");
        addInitialised(ui, CWindowSharedData::kTag, "window-shared-data");
        // The palette's own start-up (its colour list) is not needed here.
        CObject* palette = nullptr;
        ASSERT_TRUE(isOk("palette", ui->addChild(&palette, CString(CDynamicPalette::kTag), CString("palette"), false)));
        ASSERT_TRUE(isOk("palette init", palette->init()));
        CAttrMap rootAttrs;
        rootAttrs.get("is-root-view").setBool(true);
        window = static_cast<CView*>(addInitialised(root, "test:view", "window", &rootAttrs));
        map = window->getSectorMap();
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override
    {
        if (CSectorMap* m = window->getSectorMap()) {
            EXPECT_EQ(m->findDestroyedView().toStdString(), "") << m->dump().toStdString();
        }
        ObjectTreeTest::TearDown();
    }

    // A view under parent, initialised, not placed yet; the grid tests give
    // z-indexes themselves (0 here).
    CView* addView(CObject* parent, const char* name)
    {
        auto* view = static_cast<CView*>(addInitialised(parent, "test:view", name));
        view->setZIndex(0);
        return view;
    }
    CView* addView(CObject* parent, const char* name, const CViewRect& frame, int32_t zIndex = 0)
    {
        CView* view = addView(parent, name);
        view->setZIndex(zIndex);
        place(view, frame);
        return view;
    }
    // What the layout does with a new frame: store it, then tell the view.
    static void place(CView* view, const CViewRect& frame)
    {
        view->getArea()->setFrameRect(frame);
        EXPECT_TRUE(isOk("handleViewAreaUpdate", view->handleViewAreaUpdate(frame, frame)));
    }
    // What the window renderer does after painting.
    void clearDirty()
    {
        map->dirtyCells().clear();
        map->dirtyRect() = CViewRect{};
        for (int32_t i = 0; i < map->getCellCount(); ++i)
            map->getCellAt(i)->dirtyRect = CViewRect{};
    }
    // "column,row" of every dirty cell, in the dirty set's order.
    std::vector<std::string> dirtyCellNames() const
    {
        std::vector<std::string> names;
        for (auto& entry : map->dirtyCells())
            names.push_back(std::to_string(entry.key & 0xFFFF) + "," + std::to_string(entry.key >> 16));
        return names;
    }
    // The names of the views a cell lists for z, in order; "-" when the cell
    // has no entry for z.
    std::string listNames(int32_t column, int32_t row, int32_t z) const
    {
        const CSectorMap::CViewList* list = map->getCell(column, row)->findList(z);
        if (list == nullptr)
            return "-";
        std::string names;
        for (const CView* view : *list)
            names += (names.empty() ? "" : " ") + view->getName().toStdString();
        return names;
    }
    std::string dump() const { return map->dump().toStdString(); }

    CView* window = nullptr;
    CSectorMap* map = nullptr;
};

} // namespace zel::test
