#pragma once
// The view-chain tests: the fixture tree "Views.xml" (the editor's "ui" with
// the shared window data, a palette and the view tree "ui.main"; the tree
// says what each view shows) loaded under a plain root, with the debug log
// captured. Probe views count the calls the placement level makes into the
// later levels.

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Windows/CWindowSharedData.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

// A view that counts what hiding and disabling run on it.
class CProbeView : public CView {
public:
    static CObject* create() { return new CProbeView(); }
    CError* onMouseExit() override
    {
        ++mouseExits;
        return CView::onMouseExit();
    }
    CError* refreshHover() override
    {
        ++hoverRefreshes;
        return CView::refreshHover();
    }
    int mouseExits = 0;
    int hoverRefreshes = 0;
};

// A placement level that is no CView: a parent whose children cannot find
// the tile grid.
class CPlacementOnly : public CViewBase {
public:
    static CObject* create() { return new CPlacementOnly(); }
    void placeInSectorMap(const CViewRect&, CViewBasePlacement*) override {}
    CError* refreshHover() override { return nullptr; }
};

inline const CCreatorRecord kViewChainClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CView::kMultichangeDisplayItemTag, &CView::create, &CView::bindClass},
    {"test:probe-view", &CProbeView::create, &CView::bindClass},
    {"test:placement-only", &CPlacementOnly::create, &CViewBase::bindClass},
};

class ViewChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewChainClasses);
        startupListItemTexts();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        std::ifstream in(std::string(ZEL_TEST_TREES) + "/" + treeFile(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        ASSERT_OK(CObject::loadCompiledData(root, CString(treeFile()), reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), false, false));
        main = view("ui.main");
        ASSERT_NE(main, nullptr);
        log.clear();
    }
    void TearDown() override
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
        shutdownListItemTexts();
    }

    // The compiled fixture tree the test loads.
    virtual const char* treeFile() const { return "Views.xml"; }

    CView* view(const char* path) const { return dynamic_cast<CView*>(root->findObject(CString(path))); }
    CProbeView* probe(const char* path) const { return dynamic_cast<CProbeView*>(view(path)); }
    // A new view under `parent` with the attributes given before its init;
    // its init's error (or none) in `error`.
    CView* addView(CObject* parent, const char* name, const std::vector<std::pair<std::string, std::string>>& attrs,
                   CError** error = nullptr, const char* tag = "test:probe-view")
    {
        CObject* child = nullptr;
        EXPECT_OK(parent->addChild(&child, CString(tag), CString(name), false));
        for (const auto& [key, value] : attrs)
            child->setAttribute(CString(key.c_str()), CString(value.c_str()), false);
        CError* err = child->init();
        if (err == nullptr)
            err = child->postInit();
        if (err == nullptr)
            err = child->initChilds();
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        return dynamic_cast<CView*>(child);
    }
    // Sets an attribute and returns the first line of its error ("" when none).
    static std::string set(CObject* object, const char* name, const char* text)
    {
        CError* err = object->setAttribute(CString(name), CString(text));
        const std::string first = err != nullptr ? errorLines(err).front() : "";
        CError::release(err);
        return first;
    }
    static std::string firstLine(CError* err)
    {
        const std::string first = err != nullptr ? errorLines(err).front() : "";
        CError::release(err);
        return first;
    }

    LogCapture log;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CView* main = nullptr;
    std::vector<char> bytes;
};

} // namespace zel::test
