// Two render workers draw tiles of one view at once, run under
// ThreadSanitizer, round after round. Before each round the main thread
// changes the view's colour record (a new prefix, a palette update), so both
// workers meet a dirty record and race to resolve it: the record must be
// rebuilt once per change, and each worker must fill its tile with the
// colour the palette gives for the new name. A second view shares the
// record, and both views are drawn in every round.
//
// Then, in further rounds, both workers select a colour state the record
// has not met yet while they draw: the state must be listed once, and the
// lookups of one worker must never read tables the other is rebuilding.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Windows/CWindowSharedData.h"

#include "TreeChecks.h"

#include <barrier>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::tsan;

namespace {

constexpr int kRounds = 40;
constexpr int kStateRounds = 10;
constexpr int kDrawsPerRound = 50;
const char* const kPrefixes[] = {"Panel", "Button", "Knob"};

const CCreatorRecord kClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// One worker's tile: 16 x 16 at its own place of the window.
struct Tile {
    CLinearBitmapDC bitmap;
    CTileContext context;
    const CColor* seen = nullptr;
};

// What a worker does with a view in a tile, as a view's draw would.
void drawInto(CView* view, Tile& tile, const CString& colorState)
{
    view->selectColorState(colorState);
    const CColor* color = view->getColor(0);
    view->fillSlot(tile.context, 1, color, 255);
    view->fillSlot(tile.context, 0, view->getSlotColor(0), 128);
    view->drawSlotHighlight(tile.context, 0);
    tile.seen = color;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = roundsToRun(argc, argv, kRounds);
    const int stateRounds = roundsToRun(argc, argv, kStateRounds);
    CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
    CEditorRoots roots;
    if (!roots.make())
        return 1;
    CObject* root = roots.root;
    CDynamicPalette* palette = roots.palette;
    for (const char* name : kPrefixes)
        addPaletteColor(palette, name, "336699");
    ok(palette->applyPalette(), "applyPalette");

    auto* window = static_cast<CView*>(
        add(root, CView::kViewTag, "window", {{"is-root-view", "true"}, {"width", "64"}, {"height", "32"}}));
    auto* view = static_cast<CView*>(add(window, CView::kViewTag, "view", {{"placement", "full"}}));
    auto* twin = static_cast<CView*>(
        add(window, CView::kViewTag, "twin", {{"placement", "full"}, {"shared-color", "window.view"}}));
    if (window == nullptr || view == nullptr || twin == nullptr || failures > 0)
        return 1;
    ok(window->updateLayout(), "layout");
    const CViewRect frame{0, 0, 64, 32};
    ok(view->handleViewAreaUpdate(frame, frame), "view area");
    ok(twin->handleViewAreaUpdate(frame, frame), "twin area");

    Tile tiles[2];
    for (int t = 0; t < 2; ++t) {
        tiles[t].bitmap.resize(16, 16, CLinearBitmap::NewPixels::Cleared);
        tiles[t].context.bitmap = &tiles[t].bitmap;
        tiles[t].context.originX = 16 * t;
        tiles[t].context.clip = CPixelRect{0, 0, 16, 16};
    }

    // Written by the main thread between rounds only.
    CString colorState;
    CRoundWorkers workers([&](int t) {
        for (int i = 0; i < kDrawsPerRound; ++i)
            drawInto((i + t) % 2 == 0 ? view : twin, tiles[t], colorState);
    });

    CViewColors* colors = view->getColors();
    for (int round = 0; round < rounds; ++round) {
        // Main thread, no worker drawing: change the record.
        const char* prefix = kPrefixes[round % 3];
        ok(view->setAttribute(CString("color"), CString(prefix)), "color");
        if (round % 5 == 4)
            ok(window->runEvent(CString(CView::kPaletteUpdatedEvent)), "palette update");
        workers.runRound();
        const CColor* expected = palette->findColor(CString(prefix), 0.0);
        const CColor::Shade& shade = expected->shades()[128];
        for (const Tile& tile : tiles) {
            check(tile.seen == expected, "the colour of the new prefix", round);
            // Slot 0 covers the tile: its fill, then the highlight's XOR.
            const uint8_t* px = tile.bitmap.pixelAt(8, 8);
            check(uint8_t(px[0] ^ 0xFF) == shade.red && uint8_t(px[1] ^ 0xFF) == shade.green &&
                      uint8_t(px[2] ^ 0x40) == shade.blue,
                  "the tile filled with the slot colour", round);
        }
        check(!colors->isDirty(), "clean after the round", round);
    }
    for (int round = 0; round < stateRounds; ++round) {
        const int32_t statesBefore = colors->getStateNames().count();
        colorState = CString(("State" + std::to_string(round)).c_str());
        workers.runRound();
        check(colors->getStateNames().count() == statesBefore + 1, "a new state listed once", rounds + round);
        for (const Tile& tile : tiles)
            check(tile.seen != nullptr, "a colour in the new state", rounds + round);
    }
    return finish(roots, "view_threads: " + std::to_string(rounds + stateRounds) +
                             " rounds, two workers, one record: clean");
}
