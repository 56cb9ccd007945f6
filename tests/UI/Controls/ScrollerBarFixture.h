#pragma once
// Scroller bars on a scrolled view, with the frames fixture's palette: a
// scrollable view "ui.main.list" and its holder "ui.main.holder" (whose
// "scrolled-view" names the list and whose state "shown" the bars set),
// the image set "shared::is.scroller" (images 0-4) made in code, the bar
// colours "Bar" and "BarEdge" with their states, and on request a 40 fps
// update timer "ui.main.scroll-timer" driving a bar on a test clock.

#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/FramesFixture.h"
#include "UI/Views/CViewArea.h"

#include <cstdlib>
#include <initializer_list>

namespace zel::test {

// A bar on a clock the test sets.
class ClockedScrollerBar : public CScrollerBar {
public:
    static constexpr char kTag[] = "test:clocked-scroller-bar";
    static CObject* create() { return new ClockedScrollerBar(); }
    double now = 0.0;

protected:
    double getScrollClock() const override { return now; }
};

inline const CCreatorRecord kScrollerClasses[] = {
    {CScrollerBar::kTag, &CScrollerBar::create, &CScrollerBar::bindClass},
    {ClockedScrollerBar::kTag, &ClockedScrollerBar::create, &CScrollerBar::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
};

// Square images, so that one set serves both bars: body 8 (a ridge across
// its middle), caps 6, handles 10 (a dot in slot colour 1).
inline CImageSet* scrollerSet()
{
    auto* set = new CImageSet();
    const int32_t sides[CScrollerLayout::kImageCount] = {8, 6, 6, 10, 10};
    const int32_t shades[CScrollerLayout::kImageCount] = {120, 200, 200, 90, 90};
    for (int32_t n = 0; n < CScrollerLayout::kImageCount; ++n) {
        const int32_t side = sides[n];
        const int32_t shade = shades[n];
        auto* image = new CImage();
        image->addLayer(shadeLayer(0, side, side, 1.0, [side, shade](int32_t x, int32_t y) {
            const bool ridge = std::abs(2 * x - side + 1) <= 1 || std::abs(2 * y - side + 1) <= 1;
            return CShadeAlpha{ridge ? shade + 40 : shade, 255};
        }));
        if (n >= CScrollerLayout::kEndHandle)
            image->addLayer(shadeLayer(1, side, side, 1.0, [side](int32_t x, int32_t y) {
                const int32_t d = std::abs(2 * x - side + 1) + std::abs(2 * y - side + 1);
                return CShadeAlpha{230, d <= 5 ? 255 : 0};
            }));
        set->setImage(n, image);
    }
    return set;
}

class ScrollerBarTest : public FramesTest {
protected:
    using Var = CViewArea::Var;

    void SetUp() override
    {
        registerMissingClasses(kScrollerClasses);
        FramesTest::SetUp();
        CObject* is = shared->findObject(CString("is"));
        ASSERT_NE(is, nullptr);
        CObject* object = nullptr;
        ASSERT_OK(is->addChild(&object, CString(CImageSetObject::kTag), CString("scroller"), false));
        ASSERT_OK(object->init());
        static_cast<CImageSetObject*>(object)->setImageSet(scrollerSet());
        list = addView(main, "list", {{"is-scrollable", "true"}}, nullptr, CView::kViewTag);
        holder = addView(main, "holder", {{"scrolled-view", "ui.main.list"}}, nullptr, CView::kViewTag);
        holder->createStateData();
    }

    CScrollerBar* bar(const char* name, const Attrs& attrs, double length = 200.0,
                      const char* tag = CScrollerBar::kTag)
    {
        Attrs all = {{"image-set", "shared::is.scroller"}, {"color", "Bar"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        auto* b = dynamic_cast<CScrollerBar*>(addView(holder, name, all, nullptr, tag));
        EXPECT_NE(b, nullptr);
        if (b != nullptr)
            placeView(b, b->isVertical() ? CViewRect{0, 0, 10, length} : CViewRect{0, 0, length, 10});
        return b;
    }
    double viewValue(CViewArea::Var v) const { return list->getArea()->value(v); }
    void showRange(double offset, double ratio)
    {
        ASSERT_OK(list->setAttributeDouble(CString("ratio-x"), ratio));
        ASSERT_OK(list->setAttributeDouble(CString("offset-x"), offset));
        ASSERT_OK(list->updateScroller());
    }
    bool shown() const { return holder->isStateSet(CString(CScrollerBar::kShownState)); }
    // A 40 fps update timer under the root, and a clocked bar driven by it.
    ClockedScrollerBar* timedBar(const Attrs& attrs)
    {
        CObject* object = nullptr;
        EXPECT_OK(main->addChild(&object, CString(CUpdateTimer::kTag), CString("scroll-timer"), false));
        EXPECT_OK(object->init());
        EXPECT_OK(object->setAttribute(CString("fps"), CString("40")));
        timer = static_cast<CUpdateTimer*>(object);
        Attrs all = {{"scroll-timer", "ui.main.scroll-timer"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return static_cast<ClockedScrollerBar*>(bar("timed", all, 200.0, ClockedScrollerBar::kTag));
    }
    void tick(ClockedScrollerBar* b, double now)
    {
        b->now = now;
        ASSERT_OK(timer->raiseEvent(CString(CUpdateTimer::kTickEvent)));
    }
    CUpdateTimer* timer = nullptr;

    CView* list = nullptr;
    CView* holder = nullptr;
};

// Pointer events as the window's input handling delivers them.
inline CAttrMap pointer(double x, double y, std::initializer_list<const char*> flags = {})
{
    CAttrMap args;
    args.get("x").setDouble(x);
    args.get("y").setDouble(y);
    args.get("button").setInt(76);
    for (const char* flag : flags)
        args.get(flag).setBool(true);
    return args;
}

} // namespace zel::test
