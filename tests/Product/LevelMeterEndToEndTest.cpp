// The level meter end to end on the product's main process at 48 kHz: a
// stereo 1 kHz sine of peak 0.5 runs through the graph, the output meter's
// records reach a meter base through the editor's visualisation exchange and
// its listener, and the summary level settles where the meter module reads
// this sine (0.3842 linear).

#include "InterfaceVizFixture.h"
#include "UI/CUpdateTimer.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Params/CValueList.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Views/CView.h"
#include "support/ClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zel;
using namespace zel::test;

namespace {

// A meter base that draws nothing.
class CBareMeter : public CLevelMeterBase {
public:
    static CObject* create() { return new CBareMeter(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        bindMeterEntries(info);
    }
};

const CCreatorRecord kMeterClasses[] = {
    {CVizExchange::kTag, &CVizExchange::create, &CVizExchange::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CLevelMeterListener::kTag, &CLevelMeterListener::create, &CLevelMeterListener::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {"test:bare-meter", &CBareMeter::create, &CBareMeter::bindClass},
};

class LevelMeterEndToEnd : public InterfaceVizRig {
protected:
    static constexpr double kTick = 1.0 / 40;

    void SetUp() override
    {
        registerMissingClasses(kMeterClasses);
        InterfaceVizRig::SetUp();
        buildMain();
        loop.advance(kTick);
        exchange = dynamic_cast<CVizExchange*>(makeVizExchange());
        ASSERT_NE(exchange, nullptr);
        // The palette the root view looks up, with its (empty) colour list.
        CObject* palette = nullptr;
        ASSERT_OK(ui->addChild(&palette, CString(CDynamicPalette::kTag), CString("palette"), false));
        ASSERT_OK(palette->setAttribute(CString("color-list"), CString(".color-list"), false));
        makeIn(palette, CValueList::kTag, "color-list", {});
        ASSERT_OK(palette->init());
        ASSERT_OK(palette->postInit());
        ASSERT_OK(palette->initChilds());
        CObject* view = makeIn(ui, CView::kViewTag, "main", {{"is-root-view", "true"}, {"width", "100"}, {"height", "60"}});
        ASSERT_NE(view, nullptr);
        // The product's meter settings, its listener made before the meter's
        // children are initialised.
        ASSERT_OK(view->addChild(&meter, CString("test:bare-meter"), CString("meter"), false));
        const std::pair<const char*, const char*> attrs[] = {
            {"combo-mode", "sum"}, {"combo-mode-peak", "max"}, {"accept-single-band", "-1"},
            {"out-format", "%1.2f"}, {"sum-value", "-inf"},      {"sum-peak", "-inf"}};
        for (const auto& [key, text] : attrs)
            ASSERT_OK(meter->setAttribute(CString(key), CString(text), false));
        ASSERT_OK(meter->init());
        ASSERT_OK(meter->postInit());
        makeIn(meter, CLevelMeterListener::kTag, "listener",
               {{"viz-name", kMeterOut}, {"inactive-timeout", "0.35"}, {"init-band-count", "1"},
                {"interval-timer-tag", "core:object"}});
        ASSERT_OK(meter->initChilds());
    }

    void tick()
    {
        const int blocks = int(std::ceil(kRate * kTick / source->frames));
        for (int b = 0; b < blocks; ++b)
            runInstanceBlock();
        loop.advance(kTick);
    }

    CVizExchange* exchange = nullptr;
    CObject* meter = nullptr;
};

TEST_F(LevelMeterEndToEnd, AStereoSineSettlesAtTheMeterModulesReading)
{
    source->signal = [](int64_t sample, int32_t) {
        return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(sample) / kRate);
    };
    for (int i = 0; i < 120; ++i) // three seconds
        tick();
    ASSERT_TRUE(hasProcess("modMeterOut"));
    const double sum = std::stod(meter->getAttrString(CString("sum-value")).toStdString());
    EXPECT_NEAR(sum, levelToDb(0.3842), 0.1);
    EXPECT_NEAR(levelToDb(0.3842), -8.31, 0.005);
}

} // namespace
