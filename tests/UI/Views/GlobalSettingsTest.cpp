/*
 * Checks how the settings object turns attribute text into factors, switches and a frame rate, and
 * how these values reach it in a whole editor. The first tests set attributes directly on an
 * object with no shared attributes around it, which isolates the conversion. The later ones load
 * the settings tree, where a value goes from the global store through a shared attribute and its
 * binding to the settings object. Changes made after loading are run from each editor's own queue,
 * so runPosted has to come before the checks.
 */
#include "GlobalSettingsFixture.h"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <string>

namespace zel {
namespace {

using test::GlobalSettingsTest;
using test::SettingsEditor;
using test::ulpsBetween;


// Gives nullptr when the created object is not a CGlobalSettings, so callers assert on the result
// before using it.
CGlobalSettings* makeSettings(CObject* parent)
{
    return dynamic_cast<CGlobalSettings*>(test::addInitialised(parent, CGlobalSettings::kTag, "global-settings"));
}

// The factors fall geometrically between their values at 0 and 1, so equal steps in precision
// divide the factor equally. For the wheel, 0.2 and 0.005 give sqrt(0.2 * 0.005) = 0.0316 at 0.5,
// and past the ends 2 gives 0.005 / 40 = 0.000125. Scroll points follow the same curve, scaled to
// 100 at 0.5: at 0 that is 100 * 0.2 / 0.0316 = 632.
TEST_F(GlobalSettingsTest, PrecisionsBecomeTheirFactors)
{
    using Field = double (CGlobalSettings::*)() const;
    const struct {
        const char* attribute;
        const char* text;
        double factor;
        Field field;
    } cases[] = {
        {"drag-precision", "0", 0.05, &CGlobalSettings::dragFactor},
        {"drag-precision", "0.4", 0.010456395525912732, &CGlobalSettings::dragFactor},
        {"drag-precision", "0.8", 0.002186724147886556, &CGlobalSettings::dragFactor},
        {"drag-precision", "1", 0.001, &CGlobalSettings::dragFactor},
        {"mouse-wheel-precision", "0", 0.2, &CGlobalSettings::wheelFactor},
        {"mouse-wheel-precision", "0.5", 0.0316227766016838, &CGlobalSettings::wheelFactor},
        {"mouse-wheel-precision", "1", 0.005, &CGlobalSettings::wheelFactor},
        // Not clamped.
        {"mouse-wheel-precision", "2", 0.000125, &CGlobalSettings::wheelFactor},
        {"mouse-wheel-precision", "-1", 8.0, &CGlobalSettings::wheelFactor},
        // A list's scroll a notch: 100 points at the default, finer above.
        {"mouse-wheel-precision", "0", 632.45553203367592, &CGlobalSettings::wheelScrollPoints},
        {"mouse-wheel-precision", "0.5", 100.0, &CGlobalSettings::wheelScrollPoints},
        {"mouse-wheel-precision", "1", 15.811388300841896, &CGlobalSettings::wheelScrollPoints},
        {"shift-key-precision", "0", 0.6666666666666666, &CGlobalSettings::shiftFactor},
        {"shift-key-precision", "0.5", 0.2581988897471611, &CGlobalSettings::shiftFactor},
        {"shift-key-precision", "0.8", 0.1461442551621925, &CGlobalSettings::shiftFactor},
        {"shift-key-precision", "1", 0.09999999999999998, &CGlobalSettings::shiftFactor},
        // No number: the factor of 0; no NaN or infinity reaches a drag.
        {"drag-precision", "fine", 0.05, &CGlobalSettings::dragFactor},
        {"mouse-wheel-precision", "", 0.2, &CGlobalSettings::wheelFactor},
        {"shift-key-precision", "nan", 0.6666666666666666, &CGlobalSettings::shiftFactor},
        {"drag-precision", "1e999", 0.05, &CGlobalSettings::dragFactor},
    };
    CGlobalSettings* settings = makeSettings(root);
    ASSERT_NE(settings, nullptr);
    // One object serves all rows. Each row sets the attribute its getter depends on, so no result
    // rests on the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " = \"" + c.text + "\"");
        EXPECT_OK(settings->setAttribute(CString(c.attribute), CString(c.text)));
        const double factor = (settings->*c.field)();
        // Two ulps leave room for rounding in the floating-point calculation while still catching
        // a wrong constant.
        EXPECT_LE(ulpsBetween(factor, c.factor), 2) << std::setprecision(17) << factor;
    }
}

// Text that can't be converted overwrites the old value with false or 0; it neither keeps the
// previous setting nor returns to the product's default.
TEST_F(GlobalSettingsTest, SwitchesAndTheFrameRateAreKeptAsGiven)
{
    using Switch = bool (CGlobalSettings::*)() const;
    const struct {
        const char* attribute;
        Switch field;
    } switches[] = {
        {"is-curve-drag-adds-points", &CGlobalSettings::isCurveDragAddsPoints},
        {"is-eq-auto-click", &CGlobalSettings::isEqAutoClick},
        {"is-mouse-wheel-on-lists", &CGlobalSettings::isMouseWheelOnLists},
        {"radial-knob-mode", &CGlobalSettings::isRadialKnobMode},
        {"show-knob-labels", &CGlobalSettings::isShowKnobLabels},
        {"show-preset-selector", &CGlobalSettings::isShowPresetSelector},
        {"show-virtual-keyboard", &CGlobalSettings::isShowVirtualKeyboard},
        {"tablet-mode", &CGlobalSettings::isTabletMode},
    };
    CGlobalSettings* settings = makeSettings(root);
    ASSERT_NE(settings, nullptr);
    for (const auto& s : switches) {
        SCOPED_TRACE(s.attribute);
        EXPECT_OK(settings->setAttribute(CString(s.attribute), CString("true")));
        EXPECT_TRUE((settings->*s.field)());
        EXPECT_OK(settings->setAttribute(CString(s.attribute), CString("false")));
        EXPECT_FALSE((settings->*s.field)());
        // Turns the switch on again, because after "false" the unconvertible text below would pass
        // even if it were ignored.
        EXPECT_OK(settings->setAttribute(CString(s.attribute), CString("true")));
        // Not convertible: false, and no error.
        EXPECT_OK(settings->setAttribute(CString(s.attribute), CString("sometimes")));
        EXPECT_FALSE((settings->*s.field)());
    }
    EXPECT_OK(settings->setAttribute(CString("frames-per-second"), CString("72")));
    EXPECT_EQ(settings->framesPerSecond(), 72);
    EXPECT_OK(settings->setAttribute(CString("frames-per-second"), CString("many")));
    // The result is 0, neither the 72 set before nor the default of 40, so code that divides by
    // the frame rate has to allow for zero.
    EXPECT_EQ(settings->framesPerSecond(), 0);
}

TEST_F(GlobalSettingsTest, AFreshObjectHoldsTheConstructionValues)
{
    // The factors of the stored settings' defaults, not 0: a drag moves.
    const CGlobalSettings settings;
    EXPECT_LE(ulpsBetween(settings.dragFactor(), 0.002186724147886556), 2);
    EXPECT_LE(ulpsBetween(settings.wheelFactor(), 0.0316227766016838), 2);
    EXPECT_LE(ulpsBetween(settings.shiftFactor(), 0.2581988897471611), 2);
    EXPECT_TRUE(settings.isCurveDragAddsPoints());
    EXPECT_FALSE(settings.isMouseWheelOnLists());
    EXPECT_TRUE(settings.isShowKnobLabels());
    // On here, although the stored default is "false": the constructed value holds until a binding
    // delivers the stored one, as the next test shows.
    EXPECT_TRUE(settings.isShowVirtualKeyboard());
    EXPECT_FALSE(settings.isTabletMode());
}

// The initial values are in place once the tree is loaded, without runPosted. They are predictable
// because SetUp writes any differing setting back to its default in the global store, so a change
// left by another test does not show.
TEST_F(GlobalSettingsTest, TheProductDefaultsArriveThroughTheLiveBindings)
{
    SettingsEditor editor;
    CGlobalSettings* settings = editor.settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_LE(ulpsBetween(settings->dragFactor(), 0.002186724147886556), 2);
    EXPECT_LE(ulpsBetween(settings->wheelFactor(), 0.0316227766016838), 2);
    EXPECT_LE(ulpsBetween(settings->shiftFactor(), 0.2581988897471611), 2);
    EXPECT_EQ(settings->framesPerSecond(), 40);
    EXPECT_TRUE(settings->isCurveDragAddsPoints());
    EXPECT_FALSE(settings->isEqAutoClick());
    EXPECT_FALSE(settings->isMouseWheelOnLists());
    EXPECT_FALSE(settings->isRadialKnobMode());
    EXPECT_TRUE(settings->isShowKnobLabels());
    EXPECT_FALSE(settings->isShowPresetSelector());
    EXPECT_FALSE(settings->isShowVirtualKeyboard());
    EXPECT_FALSE(settings->isTabletMode());
}

// The editors have separate roots and notify servers, so what they have in common is the shared
// attributes' global values. A change made through either one must show in both.
TEST_F(GlobalSettingsTest, ASharedChangeReachesTheSettingsOfEveryEditor)
{
    SettingsEditor a, b;
    ASSERT_NE(a.settings(), nullptr);
    ASSERT_NE(b.settings(), nullptr);
    CSharedAttribute* drag = a.sharedSetting("drag-precision");
    ASSERT_NE(drag, nullptr);

    // As the Global Settings window of editor A would.
    EXPECT_OK(drag->setValue(CString("1")));
    EXPECT_OK(a.sharedSetting("tablet-mode")->setValue(CString("true")));
    a.runPosted();
    // Editor B has its own queue; running A's alone would leave B's posted events waiting.
    b.runPosted();
    for (SettingsEditor* editor : {&a, &b}) {
        EXPECT_LE(ulpsBetween(editor->settings()->dragFactor(), 0.001), 2);
        EXPECT_TRUE(editor->settings()->isTabletMode());
    }

    // "Reset to Defaults" in editor B.
    for (const char* name : {"drag-precision", "tablet-mode"}) {
        CSharedAttribute* shared = b.sharedSetting(name);
        // Resetting writes the default as an ordinary new value, so it travels to both editors the
        // same way as the first change. For drag precision that is "0.8", which brings the factor
        // from 0.001 back to about 0.00219.
        EXPECT_OK(shared->setValue(shared->getDefaultValue()));
    }
    a.runPosted();
    b.runPosted();
    for (SettingsEditor* editor : {&a, &b}) {
        EXPECT_LE(ulpsBetween(editor->settings()->dragFactor(), 0.002186724147886556), 2);
        EXPECT_FALSE(editor->settings()->isTabletMode());
    }
}

} // namespace
} // namespace zel
