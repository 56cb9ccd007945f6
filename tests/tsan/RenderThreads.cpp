// The threads of a paint under ThreadSanitizer: prepare threads resampling
// the image layers the views queued, then render workers and the main
// thread taking the dirty cells of one window from the grid's render list,
// round after round. Between rounds the main thread changes a dynamic view
// (its cells redraw from their static caches), a static view (its cells
// drop their caches) or every view's image (new layers to resample).
//
// Each round checks that every dirty cell was rendered exactly once and
// that the window shows each view's colour; exit code 0 when every check
// holds. ThreadSanitizer's own reports fail the run through its exit code.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CWorkerThreadPool.h"
#include "Graphics/CColor.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowRendererThread.h"
#include "UI/Windows/CWindowSharedData.h"

#include "TreeChecks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using namespace zel;

namespace {

constexpr int kRounds = 30;
constexpr int kWorkers = 3;
constexpr int kPrepareThreads = 3;
constexpr int32_t kWidth = 542;
constexpr int32_t kHeight = 208;
// Large enough that the work estimate asks for every prepare thread.
constexpr int32_t kImageSide = 200;

int failures = 0;

void check(bool holds, const char* what, int round)
{
    if (!holds) {
        std::fprintf(stderr, "round %d: %s\n", round, what);
        ++failures;
    }
}

bool ok(CError* err, const char* what)
{
    if (err == nullptr)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, CError::getText(err).toStdString().c_str());
    CError::release(err);
    ++failures;
    return false;
}

// Fills its frame with its colour, then blits its image (2 bytes per pixel,
// design scale 8, drawn at scale 1 in the top-left 25 x 25 pixels) when it has one; the layer is queued at
// every preparation.
class CPaintView : public CView {
public:
    static CObject* create() { return new CPaintView(); }

    bool prepareLayers(CTileContext&) override
    {
        list.layers.resize(image != nullptr ? image->layers.count() : 0);
        for (int32_t j = 0; j < list.layers.count(); ++j)
            queueImageLayer(list.layers[j], image->layers[j], &color, /*isText=*/false, 0, 1.0);
        return true;
    }
    void draw(CTileContext& tile) override
    {
        CLinearBitmapDC::fillRect(*tile.bitmap, tile.clip, color, 0, 1.0);
        const CPixelRect& frame = getSlot(1)->baseRect;
        drawLayers(tile, list, frame.x, frame.y, 1, CTiling{});
    }

    CColor color;
    CImage* image = nullptr;
    CLayerList list;
};

// The cell work of a window without a native side: the grid of the root
// view, paints counted here.
class CCellWindow : public CWindowRenderer {
public:
    void attach(CView* root)
    {
        rootView_ = root;
        sectorMap_ = root->getSectorMap();
    }
    void nextPaint() { ++paintCount_; }
};

const CCreatorRecord kClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"test:paint-view", &CPaintView::create, &CView::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

CObject* add(CObject* parent, const char* tag, const char* name)
{
    CObject* child = nullptr;
    if (!ok(parent->addChild(&child, CString(tag), CString(name), false), name))
        return nullptr;
    if (ok(child->init(), name) && ok(child->postInit(), name))
        ok(child->initChilds(), name);
    return child;
}

std::unique_ptr<CImageLayer> makeLayer(int seed)
{
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < kImageSide; ++y)
        for (int32_t x = 0; x < kImageSide; ++x) {
            raw.push_back(uint8_t(40 + 8 * ((x + seed) % 16)));
            raw.push_back((x + y + seed) % 5 == 0 ? 0 : 255);
        }
    auto layer = std::make_unique<CImageLayer>();
    CImageLayer::Properties p;
    p.width = p.height = kImageSide;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.pixels = raw.data();
    p.scale = 8.0;
    layer->setProperties(p);
    layer->pixels.assign(raw.data(), uint32_t(raw.size()));
    return layer;
}

// The views in z-order, each with a point where nothing covers it.
struct Place {
    const char* name;
    CViewRect frame;
    bool dynamic;
    int32_t probeX;
    int32_t probeY;
};
const Place kPlaces[] = {
    {"panel", {4, 4, 300, 180}, false, 150, 170},  {"knob-a", {20, 20, 60, 60}, true, 70, 70},
    {"knob-b", {230, 100, 60, 60}, true, 280, 150}, {"label", {40, 90, 220, 30}, false, 150, 110},
    {"meter", {320, 10, 200, 190}, true, 330, 190}, {"cover", {400, 40, 80, 80}, false, 470, 110},
};

// One paint as the window's paint does it: every dirty cell prepared on
// this thread, the layers resampled, then the render list shared with the
// workers.
void paint(CCellWindow& window, CSectorMap& grid, CWindowSharedData& shared, int round)
{
    window.nextPaint();
    grid.renderList().clear();
    grid.renderedList().clear();
    std::set<int32_t> dirty;
    for (auto& node : grid.dirtyCells()) {
        CSectorMap::CCell* cell = grid.getCell(node.key & 0xFFFF, node.key >> 16);
        window.prepareCell(*cell);
        grid.renderList().add(cell);
        dirty.insert(node.key);
    }
    grid.dirtyCells().clear();
    shared.prepareQueuedLayers(kPrepareThreads);
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < kWorkers; ++i)
            ok(pool.addTask(new CWindowRendererThread(&window)), "render worker");
        pool.startTasks();
        while (window.renderNextCell()) {
        }
        ok(pool.run(/*returnErrors=*/true), "render workers");
    }
    std::multiset<int32_t> rendered;
    for (const CSectorMap::CCell* cell : grid.renderedList())
        rendered.insert(cell->key());
    check(std::multiset<int32_t>(dirty.begin(), dirty.end()) == rendered, "every dirty cell rendered once", round);
}

// The colour at the view's probe point, read from its cell.
bool showsColour(CSectorMap& grid, const Place& place, const CColor& color)
{
    const int32_t x = place.probeX, y = place.probeY;
    const int32_t column = x / grid.getCellWidth(), row = y / grid.getCellHeight();
    const CSectorMap::CCell* cell = grid.getCell(column, row);
    const uint8_t* px = cell->tile.pixelAt(x - cell->windowRect.x, y - cell->windowRect.y);
    const CColor::Shade& shade = color.shades()[0];
    return px[0] == shade.red && px[1] == shade.green && px[2] == shade.blue;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = tsan::roundsToRun(argc, argv, kRounds);
    CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
    CObject* sharedObject = CObject::createPlain();
    sharedObject->makeRoot(nullptr);
    CObject::setSharedObject(sharedObject);
    CObject* root = CObject::createPlain();
    root->makeRoot(new CNotifyServer());
    CObject* ui = add(root, "core:object", "ui");
    auto* shared = static_cast<CWindowSharedData*>(add(ui, CWindowSharedData::kTag, "window-shared-data"));
    CObject* palette = nullptr;
    if (ok(ui->addChild(&palette, CString(CDynamicPalette::kTag), CString("palette"), false), "palette"))
        ok(palette->init(), "palette init");
    CView* window = nullptr;
    {
        CObject* made = nullptr;
        ok(root->addChild(&made, CString("test:paint-view"), CString("window"), false), "window");
        made->setAttribute(CString("is-root-view"), CString("true"), false);
        made->setAttribute(CString("width"), CString("542"), false);
        made->setAttribute(CString("height"), CString("208"), false);
        ok(made->init(), "window init");
        ok(made->postInit(), "window post-init");
        ok(made->initChilds(), "window children");
        window = static_cast<CView*>(made);
    }
    if (shared == nullptr || window == nullptr || failures > 0)
        return 1;

    // Images live as long as the shared data's tables: longer than the tree.
    std::vector<std::unique_ptr<CImage>> images;
    std::vector<CPaintView*> views;
    CSectorMap& grid = *window->getSectorMap();
    grid.build(window, kWidth, kHeight, 1.0);
    for (const Place& place : kPlaces) {
        CObject* made = nullptr;
        ok(window->addChild(&made, CString("test:paint-view"), CString(place.name), false), place.name);
        made->setAttribute(CString("is-dynamic"), CString(place.dynamic ? "true" : "false"), false);
        ok(made->init(), place.name);
        ok(made->postInit(), place.name);
        ok(made->initChilds(), place.name);
        auto* view = static_cast<CPaintView*>(made);
        ok(view->handleViewAreaUpdate(place.frame, place.frame), place.name);
        view->color.buildLinear(30, 60, 90);
        views.push_back(view);
    }
    const CViewRect whole{0, 0, double(kWidth), double(kHeight)};
    ok(window->handleViewAreaUpdate(whole, whole), "window area");
    static_cast<CPaintView*>(window)->color.buildLinear(10, 10, 10);
    CCellWindow renderer;
    renderer.attach(window);
    if (failures > 0)
        return 1;

    for (int round = 0; round < rounds; ++round) {
        // Main thread, nothing drawing: change the scene.
        const size_t changed = size_t(round) % views.size();
        CPaintView* view = views[changed];
        view->color.buildLinear(20 + 7 * round, 200 - 5 * round, 3 * round);
        if (round % 4 == 0) {
            // A layer of its own for every view: several layers to resample.
            for (size_t i = 0; i < views.size(); ++i) {
                images.push_back(std::make_unique<CImage>());
                images.back()->addLayer(makeLayer(round * 8 + int(i)).release());
                views[i]->image = images.back().get();
            }
            grid.invalidateRect(whole, window);
        } else {
            grid.invalidateRect(kPlaces[changed].frame, view);
        }
        paint(renderer, grid, *shared, round);
        for (size_t i = 0; i < views.size(); ++i)
            check(showsColour(grid, kPlaces[i], views[i]->color), kPlaces[i].name, round);
    }

    CObject::destroy(root);
    CObject::setSharedObject(nullptr);
    CObject::destroy(sharedObject);
    if (failures > 0)
        return 1;
    std::printf("render threads: %d rounds\n", rounds);
    return 0;
}
