// Two render workers paint the two looks of one morphing view at once, run
// under ThreadSanitizer, round after round at another position of the
// morph: each look must be painted in its own colour state, never in the
// one the other worker paints at that moment. In every round both workers also resolve, each for a view
// of its own, a colour the palette has never derived.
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
#include "UI/Windows/CWindowSharedData.h"

#include "TreeChecks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::tsan;

namespace {

constexpr int kRounds = 12;
constexpr int kDrawsPerRound = 40;
constexpr int32_t kTileSide = 16;

// The colours a thread's latest paint of a look view drew with, in order.
thread_local const CColor* drawn[2] = {};
thread_local int drawnCount = 0;

// Fills its frame with its first colour and notes which colour it was.
class CLookView : public CView {
public:
    static CObject* create() { return new CLookView(); }
    void draw(CTileContext& tile) override
    {
        const CColor* color = getColor(0);
        if (drawnCount < 2)
            drawn[drawnCount++] = color;
        fillSlot(tile, 1, color, 128);
    }
};

const CCreatorRecord kClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {"test:look-view", &CLookView::create, &CView::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// A tile with the scratch bitmaps of a cross-fade.
struct Tile {
    CLinearBitmapDC bitmap;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    CTileContext context;

    void setUp()
    {
        bitmap.resize(kTileSide, kTileSide, CLinearBitmap::NewPixels::Cleared);
        context.bitmap = &bitmap;
        context.clip = CPixelRect{0, 0, kTileSide, kTileSide};
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i) {
            scratch[i].resize(kTileSide, kTileSide, CLinearBitmap::NewPixels::Cleared);
            context.scratch[i] = &scratch[i];
        }
    }
    // Painted from nothing each time: a cross-fade blends into what is there.
    void paint(CView* view)
    {
        bitmap.forEachSpan(context.clip, [this](int32_t x, int32_t y, int32_t n) {
            std::memset(bitmap.pixelAt(x, y), 0, size_t(n) * CLinearBitmap::kBytesPerPixel);
        });
        drawnCount = 0;
        view->renderInto(context);
    }
};

} // namespace

int main()
{
    CEditorRoots roots;
    if (!roots.make(kClasses))
        return 1;
    CObject* root = roots.root;
    CDynamicPalette* palette = roots.palette;
    addPaletteColor(palette, "Look", "808080");
    addPaletteColor(palette, "Look_from", "ff2000");
    addPaletteColor(palette, "Look_to", "0020ff");
    ok(palette->applyPalette(), "applyPalette");
    // Declared after the palette was applied: never derived.
    for (int round = 0; round < kRounds; ++round)
        addPaletteColor(palette, ("Fresh" + std::to_string(round)).c_str(), "123456");

    auto* window = static_cast<CView*>(
        add(root, CView::kViewTag, "window", {{"is-root-view", "true"}, {"width", "64"}, {"height", "32"}}));
    auto* view = static_cast<CView*>(add(window, "test:look-view", "view", {{"placement", "full"}}));
    CView* fresh[2] = {};
    for (int t = 0; t < 2; ++t)
        fresh[t] = static_cast<CView*>(
            add(window, "test:look-view", t == 0 ? "fresh-a" : "fresh-b", {{"placement", "full"}}));
    if (window == nullptr || view == nullptr || fresh[0] == nullptr || fresh[1] == nullptr || failures > 0)
        return 1;
    ok(window->updateLayout(), "layout");
    const CViewRect frame{0, 0, 64, 32};
    for (CView* v : {view, fresh[0], fresh[1]})
        ok(v->handleViewAreaUpdate(frame, frame), "area");
    ok(view->setAttribute(CString("color"), CString("Look")), "colour");

    // The view in the middle of a look morph from one colour state to another.
    view->createStateData();
    CViewBaseState::CStateData* morph = view->getStateData();
    morph->currentLook.colorState = CString("from");
    morph->targetLook.colorState = CString("to");
    morph->isLookMorphing = true;

    Tile tiles[2], freshTiles[2];
    for (int t = 0; t < 2; ++t) {
        tiles[t].setUp();
        freshTiles[t].setUp();
    }

    const CColor* const from = palette->findColor(CString("Look_from"), 0.0);
    const CColor* const to = palette->findColor(CString("Look_to"), 0.0);
    // Written by each worker for itself, read by the main thread between
    // rounds.
    int wrongLooks[2] = {};
    const CColor* freshSeen[2] = {};
    {
    CRoundWorkers workers([&](int t) {
        freshTiles[t].paint(fresh[t]);
        freshSeen[t] = drawn[0];
        for (int i = 0; i < kDrawsPerRound; ++i) {
            tiles[t].paint(view);
            if (drawnCount != 2 || drawn[0] != from || drawn[1] != to)
                ++wrongLooks[t];
        }
    });

    for (int round = 0; round < kRounds; ++round) {
        // Main thread, no worker painting: the morph's next position and a
        // colour never derived for both fresh views.
        morph->morphPosition = double(round + 1) / double(kRounds + 1);
        const CString freshName(("Fresh" + std::to_string(round)).c_str());
        for (CView* v : fresh)
            ok(v->setAttribute(CString("color"), freshName), "fresh colour");
        workers.runRound();
        for (int t = 0; t < 2; ++t) {
            check(wrongLooks[t] == 0, "each look painted in its own colour state", round);
            wrongLooks[t] = 0;
        }
        check(freshSeen[0] != nullptr && freshSeen[0] == freshSeen[1], "both workers found the colour never derived",
              round);
    }
    }
    return finish(roots, "morph_threads: " + std::to_string(kRounds) +
                             " rounds, two workers painting both looks of one view: clean");
}
