// The simple level meter on the frames tests' tree: rows and captions from
// the thresholds, lamp brightness from the shown values, the layers of each
// lamp, halo colours, geometry and repaints. Its image set "shared::is.meter"
// is made here: "Back", "Lamp" and "Halo", each 10 x 8 at scale 1.

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Controls/CLevelMeterSimple.h"
#include "UI/Controls/FramesFixture.h"
#include "support/ImageCompare.h"

namespace zel::test {
namespace {

inline const CCreatorRecord kSimpleMeterClasses[] = {
    {CLevelMeterSimple::kTag, &CLevelMeterSimple::create, &CLevelMeterSimple::bindClass},
    {CLevelMeterListener::kTag, &CLevelMeterListener::create, &CLevelMeterListener::bindClass},
};

inline CImageSet* meterSet()
{
    auto* set = new CImageSet();
    for (int32_t n = 0; n < 3; ++n) {
        auto* image = new CImage();
        image->addLayer(shadeLayer(0, 10, 8, 1.0, [](int32_t, int32_t) { return CShadeAlpha{255, 255}; }));
        set->setImage(n, image);
    }
    set->setRange(CString("Back"), 0, 0);
    set->setRange(CString("Lamp"), 1, 1);
    set->setRange(CString("Halo"), 2, 2);
    return set;
}

constexpr char kProductThresholds[] = "0;-6;-12;-24;-48;-96";

class LevelMeterSimpleTest : public FramesTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kSimpleMeterClasses);
        FramesTest::SetUp();
        CObject* is = shared->findChild(CString("is"));
        ASSERT_NE(is, nullptr);
        CObject* object = nullptr;
        ASSERT_OK(is->addChild(&object, CString(CImageSetObject::kTag), CString("meter"), false));
        ASSERT_OK(object->init());
        static_cast<CImageSetObject*>(object)->setImageSet(meterSet());
    }

    // A meter under "ui.main" with one listener, as product data makes it
    // (the listener is a child before the meter's children are initialised).
    CLevelMeterSimple* meter(const char* name, const Attrs& attrs, CError** error = nullptr)
    {
        Attrs all = {{"image-set", "shared::is.meter"}, {"color", "LevelMeter"},   {"label-tag", "ui:caption"},
                     {"label-width", "16"},             {"lamp-distance-y", "0.87"}, {"combo-mode", "sum"},
                     {"combo-mode-peak", "max"},        {"accept-single-band", "-1"}, {"out-format", "%1.2f"},
                     {"thresholds", kProductThresholds}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        CObject* child = nullptr;
        EXPECT_OK(main->addChild(&child, CString(CLevelMeterSimple::kTag), CString(name), false));
        for (const auto& [key, value] : all)
            child->setAttribute(CString(key.c_str()), CString(value.c_str()), false);
        CError* err = child->init();
        if (err == nullptr)
            err = child->postInit();
        if (err == nullptr) {
            CAttrMap listenerAttrs;
            listenerAttrs.get("viz-name").setText("m");
            CObject* listener = nullptr;
            err = child->createChild(&listener, CString(CLevelMeterListener::kTag), CString("listener"), false,
                                     &listenerAttrs, nullptr);
        }
        if (err == nullptr)
            err = child->initChilds();
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        log.clear();
        return dynamic_cast<CLevelMeterSimple*>(child);
    }
    static CLevelMeterListener* listenerOf(CLevelMeterSimple* m)
    {
        return dynamic_cast<CLevelMeterListener*>(m->findChild(CString("listener")));
    }
    // Channel `channel` at a level and a peak in dB.
    static void feedDb(CLevelMeterSimple* m, uint32_t channel, double levelDb, double peakDb)
    {
        CAudioVizDataMeter record;
        record.source = channel;
        record.level = std::exp(levelDb / 8.685889638065037);
        record.peak = std::exp(peakDb / 8.685889638065037);
        listenerOf(m)->processVizData(CString("m"), record);
    }
    static std::vector<std::string> labels(CLevelMeterSimple* m)
    {
        std::vector<std::string> out;
        for (CView* label : m->getLabels())
            out.push_back(label->getAttrString(CString("title")).toStdString());
        return out;
    }
    // The brightness of column c's rows, each rounded to 1e-9 (levels pass
    // through dB and back).
    static std::vector<double> column(CLevelMeterSimple* m, int32_t c)
    {
        std::vector<double> out;
        for (int32_t k = 0; k < int32_t(m->getThresholds().size()); ++k)
            out.push_back(std::round(m->brightness(c, k) * 1e9) / 1e9);
        return out;
    }
};

TEST_F(LevelMeterSimpleTest, RowsAndCaptionsFollowTheThresholds)
{
    struct Case {
        const char* thresholds;
        bool gainReduction;
        std::vector<std::string> labels;
        std::vector<double> stored;
        std::vector<int32_t> lampSlots;
    };
    const Case cases[] = {
        {kProductThresholds, false, {"OL", "0", "-6", "-12", "-24", "-48"}, {0, -6, -12, -24, -48, -96},
         {1, 5, 3, 3, 3, 3}},
        {kProductThresholds, true, {"0", "-6", "-12", "-24", "-48", "-96"}, {0, 6, 12, 24, 48, 96},
         {3, 3, 3, 3, 5, 1}},
        {"0;;-6", false, {"OL", "0", "0"}, {0, 0, -6}, {1, 5, 3}},
        {"-0.5;x;-2.5", false, {"OL", "-1", "0"}, {-0.5, 0, -2.5}, {1, 5, 3}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thresholds);
        CLevelMeterSimple* m = meter(("m" + std::to_string(i++)).c_str(),
                                     {{"thresholds", c.thresholds}, {"is-gain-reduction", c.gainReduction ? "1" : "0"}});
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(labels(m), c.labels);
        EXPECT_EQ(m->getThresholds(), c.stored);
        for (size_t k = 0; k < c.lampSlots.size(); ++k) {
            EXPECT_EQ(m->getLampSlot(int32_t(k)), c.lampSlots[k]) << k;
            EXPECT_EQ(m->getHaloSlot(int32_t(k)), c.lampSlots[k] + 1) << k;
        }
    }
}

TEST_F(LevelMeterSimpleTest, LampsGlowBetweenTheirThresholdAndTheOneAbove)
{
    CLevelMeterSimple* m = meter("m", {});
    feedDb(m, 0, -9.0, -9.0);
    EXPECT_EQ(column(m, 0), (std::vector<double>{0, 0, 0.5, 1, 1, 1}));
    EXPECT_EQ(column(m, 1), (std::vector<double>{0, 0, 0, 0, 0, 0})) << "a mono signal leaves the right column dark";

    // The overload lamp follows the peak: dark at exactly 0 dB, lit above.
    ASSERT_EQ(levelToDb(1.0 - 1e-15), 0.0);
    CAudioVizDataMeter record;
    record.level = 0.1;
    record.peak = 1.0 - 1e-15;
    listenerOf(m)->processVizData(CString("m"), record);
    EXPECT_EQ(m->brightness(0, 0), 0.0);
    feedDb(m, 0, -20.0, 0.01);
    EXPECT_EQ(m->brightness(0, 0), 1.0);

    // Channels 2 and up are never shown.
    const double shown = m->getShownLevel(0);
    feedDb(m, 2, 0.0, 3.0);
    EXPECT_EQ(m->getShownLevel(0), shown);
    EXPECT_EQ(m->getShownLevel(1), -300.0);

    // An empty piece: two rows at 0 dB; the second lights only above 0 dB.
    CLevelMeterSimple* gap = meter("gap", {{"thresholds", "0;;-6"}});
    feedDb(gap, 0, -3.0, -3.0);
    EXPECT_EQ(column(gap, 0), (std::vector<double>{0, 0, 0.5}));
    feedDb(gap, 0, 0.5, 0.5);
    EXPECT_EQ(column(gap, 0), (std::vector<double>{1, 1, 1}));

    // Gain reduction: the top lamp always; the rows count the reduction.
    CLevelMeterSimple* reduction = meter("reduction", {{"is-gain-reduction", "true"}});
    EXPECT_EQ(column(reduction, 0), (std::vector<double>{1, 0, 0, 0, 0, 0}));
    feedDb(reduction, 0, -9.0, -9.0);
    EXPECT_EQ(column(reduction, 0), (std::vector<double>{1, 1, 0.5, 0, 0, 0}));
}

TEST_F(LevelMeterSimpleTest, EachLampQueuesItsBackThenItsHaloAndGlow)
{
    CLevelMeterSimple* m = meter("m", {});
    placeUnits(m, CViewRect{0, 0, 36, 42});
    feedDb(m, 0, -9.0, -9.0);
    CTestTile tile(0, 0, 64, 64);
    render(m, tile);
    // Column 0: rows 0 and 1 dark (back only), row 2 at 0.5 (back, halo,
    // glow), rows 3 to 5 full (back, halo, glow); column 1 dark.
    EXPECT_EQ(m->getLampLayerCount(), 2 + 3 * 4 + 6);
    const auto& layers = m->getLampLayers();
    EXPECT_EQ(layers[0].x, 0);
    // Row step 0.87 x 8 = 6.96 from the origin (6.96 - 8) / 2 = -0.52.
    EXPECT_EQ(layers[0].y, -1);
    EXPECT_EQ(layers[1].y, 6);
    EXPECT_EQ(layers[2].y, 13); // row 2's back, then its halo and glow
    EXPECT_EQ(layers[3].y, 13);
    EXPECT_EQ(layers[4].y, 13);
    // The second column starts one lamp and the label gap to the right.
    EXPECT_EQ(layers[size_t(m->getLampLayerCount() - 1)].x, 26);
}

TEST_F(LevelMeterSimpleTest, TheHaloMixesTheLampColourHalfWayWithYellow)
{
    struct Case {
        int r, g, b;
        int haloR, haloG, haloB;
    };
    const Case cases[] = {{0, 0, 0, 128, 120, 0}, {255, 255, 255, 255, 248, 128}, {255, 0, 0, 255, 120, 0}};
    for (const Case& c : cases) {
        CColor lamp;
        lamp.buildLinear(c.r, c.g, c.b);
        double f[3];
        CLevelMeterSimple::haloFractions(&lamp, f);
        EXPECT_EQ(roundToInt32(255 * f[0]), c.haloR);
        EXPECT_EQ(roundToInt32(255 * f[1]), c.haloG);
        EXPECT_EQ(roundToInt32(255 * f[2]), c.haloB);
    }
    CColor none;
    double f[3];
    CLevelMeterSimple::haloFractions(&none, f);
    EXPECT_EQ((std::vector<double>{f[0], f[1], f[2]}), (std::vector<double>{1.0, 33.0 / 34.0, 0.5}));

    // Built once; asked again with the same lamp colour it stays as it is.
    CLevelMeterSimple* m = meter("m", {});
    const CColor* halo = m->haloColor(1);
    ASSERT_NE(halo, nullptr);
    const uint32_t built = halo->changeCount();
    EXPECT_EQ(m->haloColor(1), halo);
    EXPECT_EQ(halo->changeCount(), built);
}

TEST_F(LevelMeterSimpleTest, GeometryComesFromTheBackImageAndTheRowStep)
{
    CLevelMeterSimple* m = meter("m", {});
    placeUnits(m, CViewRect{0, 0, 36, 42});
    EXPECT_DOUBLE_EQ(m->getAttrDouble(CString("compact-width")), 36.0);
    EXPECT_NEAR(m->getAttrDouble(CString("compact-height")), 41.76, 1e-12);
    const std::vector<CView*>& rows = m->getLabels();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]->getAttrString(CString("outer-border")).toStdString(), "T0.0000");
    EXPECT_EQ(rows[1]->getAttrString(CString("outer-border")).toStdString(), "T6.9600");
    EXPECT_EQ(rows[5]->getAttrString(CString("outer-border")).toStdString(), "T34.8000");
    EXPECT_NEAR(rows[1]->getAttrDouble(CString("height")), 6.96, 1e-12);
    EXPECT_DOUBLE_EQ(rows[1]->getAttrDouble(CString("width")), 36.0);
}

TEST_F(LevelMeterSimpleTest, ASteadySignalRepaintsOnlyOnce)
{
    CLevelMeterSimple* m = meter("m", {});
    placeUnits(m, CViewRect{0, 0, 36, 42});
    m->clearDirty();
    int repaints = 0;
    for (int i = 0; i < 5; ++i) {
        feedDb(m, 0, -9.0, -3.0);
        feedDb(m, 1, -12.0, -6.0);
        repaints += m->isWholeViewDirty() ? 1 : 0;
        m->clearDirty();
    }
    EXPECT_EQ(repaints, 1);
    feedDb(m, 1, -12.5, -6.0);
    EXPECT_TRUE(m->isWholeViewDirty());
}

// Silence as the meter's release decays it: the level sinks on, far below
// the lowest lamp, and the picture (every lamp dark) never changes.
TEST_F(LevelMeterSimpleTest, ALevelSinkingBelowTheLowestLampRepaintsNothing)
{
    CLevelMeterSimple* m = meter("m", {});
    placeUnits(m, CViewRect{0, 0, 36, 42});
    feedDb(m, 0, -150.0, -150.0);
    feedDb(m, 1, -150.0, -150.0);
    m->clearDirty();
    int repaints = 0;
    for (double db = -151.0; db > -300.0; db -= 7.0) {
        feedDb(m, 0, db, db);
        feedDb(m, 1, db - 1.0, db - 1.0);
        repaints += m->isWholeViewDirty() ? 1 : 0;
        m->clearDirty();
    }
    EXPECT_EQ(repaints, 0);
    feedDb(m, 0, -9.0, -9.0); // a lamp lights
    EXPECT_TRUE(m->isWholeViewDirty());
}

// The product's meter (its thresholds, label gap and row step, the built-in
// "levelmetersimple" set and the "micro-sm" font) at -60, -9 and +1 dB on
// both channels, side by side.
class LevelMeterPicture : public LevelMeterSimpleTest, public ::testing::WithParamInterface<int> {
protected:
    const char* treeFile() const override { return "LevelMeterPictures.xml"; }
    void SetUp() override
    {
        LevelMeterSimpleTest::SetUp();
        CObject* is = shared->findChild(CString("is"));
        CObject* set = nullptr;
        ASSERT_OK(is->addChild(&set, CString(CImageSetObject::kTag), CString("levelmetersimple"), false));
        ASSERT_OK(set->init());
        ASSERT_OK(set->setAttribute(CString("file"), CString("../../../Gfx/Imagesets/levelmetersimple.is")));
        CObject* font = nullptr;
        ASSERT_OK(shared->addChild(&font, CString(CFontObject::kTag), CString("font-micro-sm"), false));
        ASSERT_OK(font->init());
        ASSERT_OK(font->postInit());
        addView(font, "regular", {{"is-font-style", "true"}, {"file", "../../../Gfx/Fonts/micro-sm.fnt"}}, nullptr,
                "core:object");
        ASSERT_OK(font->initChilds());
        log.clear();
    }
};

TEST_P(LevelMeterPicture, ProductMeterAtThreeLevels)
{
    const int scale = GetParam();
    setScale(scale);
    const double levels[] = {-60.0, -9.0, 1.0};
    CTestTile tile(0, 0, 190 * scale, 84 * scale);
    tile.fill(24, 28, 36);
    for (int i = 0; i < 3; ++i) {
        CLevelMeterSimple* m = meter(("m" + std::to_string(i)).c_str(),
                                     {{"image-set", "shared::is.levelmetersimple"}, {"label-tag", "test:meter-label"},
                                      {"label-width", "28"}});
        ASSERT_NE(m, nullptr);
        const double x = 10 + 60 * i;
        placeUnits(m, CViewRect{x, 10, 52, 63});
        feedDb(m, 0, levels[i], levels[i]);
        feedDb(m, 1, levels[i], levels[i]);
        render(m, tile);
        // The captions, one row each across the meter, as the layout
        // places the product's centred overlays.
        const double row = m->getAttrDouble(CString("compact-height")) / 6;
        for (size_t k = 0; k < m->getLabels().size(); ++k) {
            CView* label = m->getLabels()[k];
            placeUnits(label, CViewRect{x, 10 + row * double(k), 52, row});
            render(label, tile);
        }
    }
    // Every colour is there (the listeners' missing group selector is only
    // logged).
    for (const std::string& line : log.texts)
        EXPECT_EQ(line.find("Color"), std::string::npos) << line;
    EXPECT_TRUE(matchesGoldenImage("levelmeter-x" + std::to_string(scale), pixelView(tile.bitmap),
                                   CImageTolerance{.channel = 2, .maxDifferingShare = 0.001}));
}

INSTANTIATE_TEST_SUITE_P(Scales, LevelMeterPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
