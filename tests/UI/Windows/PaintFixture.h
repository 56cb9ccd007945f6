#pragma once
// The paint tests: the fixture tree "RenderLoop.xml" (a main window of
// 542 x 208 holding a background and three fill views; the tree says where)
// loaded as WindowTest loads its tree, on a headless desktop of one screen
// at the backing factor the test asks for, with the render loop counting
// one processor unless a test sets more. The first paint has run when a
// test starts.
//
// "test:fill-view" fills its frame with its "rgb" ("r g b") and counts its
// preparations and draws; "test:paint-probe" is the window renderer, which
// records the paint rectangles, lets a test fail the layer preparations
// and reads the layer flag. The desktop records every cell presented.

#include "Core/CWorkerThreadPool.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Windows/RenderLoopMath.h"
#include "UI/Windows/WindowFixture.h"
#include "support/FillView.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

namespace zel::test {

class CPaintProbe : public CWindowRenderer {
public:
    static CObject* create() { return new CPaintProbe(); }

    CError* onPaint(CAttrMap& args) override
    {
        auto number = [&args](const char* name) {
            CAttrValue* value = args.findValue(name);
            return value != nullptr ? value->getDouble(0.0) : -1.0;
        };
        paints.push_back(CUIRect{number("x"), number("y"), number("width"), number("height")});
        return CWindowRenderer::onPaint(args);
    }
    CError* finishLayerPreparations(int32_t maxExtraThreads) override
    {
        lastMaxExtraThreads = maxExtraThreads;
        if (failPreparations)
            return CError::add(nullptr, ZEL_HERE, getFullName(), "layer preparation refused");
        return CWindowRenderer::finishLayerPreparations(maxExtraThreads);
    }
    bool isLayerSwitchSet() const { return layerSwitch_ != 0; }

    std::vector<CUIRect> paints;
    bool failPreparations = false;
    int32_t lastMaxExtraThreads = -1;
};

// The headless desktop, recording where each presented cell goes.
class CPresentRecordingUI : public CHeadlessPlatformUI {
public:
    void presentCell(ViewHandle view, const CCellPresentation& cell) override
    {
        presented.push_back(cell.destination);
        CHeadlessPlatformUI::presentCell(view, cell);
    }
    std::vector<CUIPixelRect> presented;
};

inline const CCreatorRecord kPaintClasses[] = {
    {"test:fill-view", &CFillView::create, &CView::bindClass},
    {"test:paint-probe", &CPaintProbe::create, &CWindowRenderer::bindClass},
};

class PaintTest : public WindowTest {
protected:
    const char* treeFile() const override { return "RenderLoop.xml"; }
    virtual double backingScale() const { return 1.0; }

    void SetUp() override
    {
        registerMissingClasses(kPaintClasses);
        previousUI = CPlatformUI::setInstance(&desktop);
        desktop.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, backingScale()}});
        RenderLoopMath::setProcessorCountOverride(1);
        WindowTest::SetUp();
        probe = dynamic_cast<CPaintProbe*>(mainWindow);
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(probe->isOpen());
        loop.runPending();
        ASSERT_EQ(probe->getPaintCount(), 1);
        grid = probe->getSectorMap();
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        RenderLoopMath::setProcessorCountOverride(0);
        CPlatformUI::setInstance(previousUI);
    }

    CFillView* fill(const char* name) const
    {
        const std::string path = std::string("ui.main-window") + (name[0] != '\0' ? "." : "") + name;
        return dynamic_cast<CFillView*>(root->findObject(CString(path.c_str())));
    }
    // The tick the render timer would run, then the paint it asked for.
    void tickAndPaint()
    {
        EXPECT_OK(probe->runEvent(CString("render-timer")));
        loop.runPending();
    }
    // A paint of `rect` (view points) as the content view raises it, outside
    // the desktop's paint: nothing presented reaches the window's pixels.
    CError* paintDirectly(const CUIRect& rect)
    {
        CAttrMap args;
        args.get("x").setDouble(rect.x);
        args.get("y").setDouble(rect.y);
        args.get("width").setDouble(rect.width);
        args.get("height").setDouble(rect.height);
        return probe->runEvent(CString("paint"), args);
    }
    // The window's pixel at (x, y) in device pixels.
    std::array<uint8_t, 3> pixel(int32_t x, int32_t y) const
    {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.framebuffer(probe->getContentView());
        if (fb.pixels == nullptr || x < 0 || y < 0 || x >= fb.width || y >= fb.height)
            return {0, 0, 0};
        const uint8_t* p = fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4;
        return {p[0], p[1], p[2]};
    }
    std::vector<uint8_t> framebufferBytes() const
    {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.framebuffer(probe->getContentView());
        return std::vector<uint8_t>(fb.pixels, fb.pixels + size_t(fb.stride) * size_t(fb.height));
    }
    // Keys of the cells the latest paint rendered, in rendering order.
    std::vector<int32_t> renderedKeys() const
    {
        std::vector<int32_t> keys;
        for (const CSectorMap::CCell* cell : grid->renderedList())
            keys.push_back(cell->key());
        return keys;
    }

    CPresentRecordingUI desktop;
    CPlatformUI* previousUI = nullptr;
    CPaintProbe* probe = nullptr;
    CSectorMap* grid = nullptr;
};

class PaintAtRatioTwoTest : public PaintTest {
protected:
    double backingScale() const override { return 2.0; }
};

} // namespace zel::test
