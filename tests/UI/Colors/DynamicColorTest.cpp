// The dynamic colour: what its declaration gives, the declarations it
// refuses, its names and gradient positions, and a colour found before the
// palette derived it.

#include "PaletteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zel;
using namespace zel::test;

namespace {

// Checks single colours against the palette rules. Most tests build them by hand: `barePalette`
// makes a palette that stops short of `initChilds`, and `makeColor` adds a colour that names it,
// so declared values, registration and error messages can be read before anything is derived. The
// gradient position test instead takes a finished colour from the tree that the base fixture
// loaded. A bare palette has to exist before `makeColor` is called, because the attributes put in
// there refer to it by the path "ui.bare".
class DynamicColorTest : public PaletteTest {
protected:
    // A palette under "ui" whose children are still being created: its
    // `initChilds` has not run, so no colour made under it is ready.
    CDynamicPalette* barePalette()
    {
        CObject* made = nullptr;
        EXPECT_OK(ui->addChild(&made, CString(CDynamicPalette::kTag), CString("bare"), false));
        EXPECT_OK(made->init());
        EXPECT_OK(made->postInit());
        return dynamic_cast<CDynamicPalette*>(made);
    }
    // A colour under `parent` with the attributes a colour of the bare
    // palette needs, plus `attrs`.
    CError* makeColor(CObject* parent, const char* name, Attrs attrs, CDynamicColor** out = nullptr)
    {
        // `attrs` is taken by value, so this insertion leaves the caller's case table as it was.
        attrs.insert(attrs.begin(), {{"palette", "ui.bare"}, {"tone", "808080"}, {"contrast", "0.5"}});
        CObject* made = nullptr;
        CError* error = create(parent, CDynamicColor::kTag, name, attrs, &made);
        // `out` is filled even when an error is returned; it is null if nothing was made or the
        // object is not a colour.
        if (out != nullptr)
            *out = dynamic_cast<CDynamicColor*>(made);
        return error;
    }
};

// Letters switch features on in whatever order they come, and a sign changes the direction for
// what follows. In "tco-o" the last letter clears the opacity set before it, leaving c and t; in
// "-t+b" the plus returns to switching on, so only b is set.
TEST_F(DynamicColorTest, EditableFeatures)
{
    CDynamicPalette* bare = barePalette();
    struct Case {
        const char* text;
        const char* flags; // b c e o t, "-" for off
    } cases[] = {
        {"tco", "-c-ot"}, {"tco-o", "-c--t"}, {"be", "b-e--"}, {"", "-----"}, {"-t+b", "b----"}, {"bcoet", "bceot"},
    };
    int n = 0;
    for (const Case& c : cases) {
        CDynamicColor* color = nullptr;
        // The colours share one palette, so each case gets its own name, C0 to C5.
        const std::string name = "C" + std::to_string(n++);
        ASSERT_OK(makeColor(bare, name.c_str(), {{"editable-features", c.text}, {"gradient-size", "1"}}, &color));
        const CDynamicColor::CEditableFeatures& f = color->getFeatures();
        std::string flags;
        flags += f.brightness ? 'b' : '-';
        flags += f.contrast ? 'c' : '-';
        flags += f.enabled ? 'e' : '-';
        flags += f.opacity ? 'o' : '-';
        flags += f.tone ? 't' : '-';
        EXPECT_EQ(flags, c.flags) << c.text;
    }
}

// A refused declaration must leave no trace in the palette's name lookup, whichever check stopped
// it. The case under the palette itself gives no gradient size either, yet is refused for its
// parent: a copying colour needs another colour above it.
TEST_F(DynamicColorTest, RefusedDeclarationsAreNotRegistered)
{
    CDynamicPalette* bare = barePalette();
    CDynamicColor* parent = nullptr;
    ASSERT_OK(makeColor(bare, "Parent", {{"gradient-size", "1"}}, &parent));
    struct Case {
        const char* label;
        CObject* parent;
        Attrs attrs;
        const char* message;
    } cases[] = {
        {"a letter outside b, c, e, o, t",
         bare,
         {{"editable-features", "tcx"}, {"gradient-size", "1"}},
         "Invalid characters in editable-features attribute."},
        {"a blank",
         bare,
         {{"editable-features", "t c"}, {"gradient-size", "1"}},
         "Invalid characters in editable-features attribute."},
        {"gradient size 0", bare, {{"gradient-size", "0"}}, "Gradient size not defined."},
        {"no gradient size", bare, {}, "Gradient size not defined."},
        {"copying the palette", bare, {{"is-copy-parent-color", "true"}}, "Parent dynamic color not found."},
    };
    // The cases share the name "Refused", so a registration left behind by one would also show in
    // those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_ERROR(makeColor(c.parent, "Refused", c.attrs), c.message);
        EXPECT_EQ(bare->findRegisteredColor(CString("Refused")), nullptr);
    }
    // A copying colour never reads its gradient size.
    CDynamicColor* copy = nullptr;
    // Size 0 was refused above for an ordinary colour and passes here. The name is then registered
    // for the parent, not for the copying colour.
    ASSERT_OK(makeColor(parent, "Copy", {{"is-copy-parent-color", "true"}, {"gradient-size", "0"}}, &copy));
    EXPECT_EQ(bare->findRegisteredColor(CString("Copy")), parent);
    // Made without `makeColor`, so it names no palette.
    EXPECT_ERROR_PREFIX(create(ui, CDynamicColor::kTag, "Orphan", {{"gradient-size", "1"}}), "", "");
}

// Values that are not declared get defaults: the third tone is `kNoTone` and the upper brightness
// limit 25, while the lower one follows its attribute.
TEST_F(DynamicColorTest, DeclarationValuesAndNames)
{
    CDynamicPalette* bare = barePalette();
    CDynamicColor* color = nullptr;
    // "Panel" does not exist yet at this point; the source of the defaults is only recorded by
    // name.
    ASSERT_OK(makeColor(bare, "Button_Active",
                        {{"gradient-size", "2"},
                         {"tone2", "3f3e2b"},
                         {"brightness", "4"},
                         {"opacity", "0.5"},
                         {"editable-brightness-min", "-50"},
                         {"copy-default-from", "Panel"}},
                        &color));
    EXPECT_EQ(color->getColorName(), CString("Button_Active"));
    // A name that already has an underscore gets "Hover" appended directly; "Panel" below gets
    // "_Hover".
    EXPECT_EQ(color->getHoverName(), CString("Button_ActiveHover"));
    EXPECT_EQ(color->getDefaultTone(), 0x808080u);
    EXPECT_EQ(color->getDefaultTone2(), 0x3F3E2Bu);
    EXPECT_EQ(color->getDefaultTone3(), CDynamicColorData::kNoTone);
    EXPECT_EQ(color->getDefaultBrightness(), 4.0);
    EXPECT_EQ(color->getDefaultOpacity(), 0.5);
    EXPECT_EQ(color->getBrightnessMin(), -50.0);
    EXPECT_EQ(color->getBrightnessMax(), 25.0);
    EXPECT_EQ(color->getCopyDefaultFrom(), CString("Panel"));
    EXPECT_EQ(color->getPalette(), bare);
    EXPECT_EQ(color->getColorData()->getGradientSize(), 2);

    CDynamicColor* panel = nullptr;
    ASSERT_OK(makeColor(bare, "Panel", {{"gradient-size", "1"}}, &panel));
    EXPECT_EQ(panel->getHoverName(), CString("Panel_Hover"));
    EXPECT_EQ(bare->getColorsByHoverName().lookup(CString("Panel_Hover"))[0], panel);
}

// Alarm has 16 colours, so the index is the position times 15, rounded: 0.5 gives 7.5 and so 8,
// 0.1 gives 1.5 and so 2. -0.02 gives -0.3, which rounds to 0, whereas 1.2 (18), -0.1 (-2) and NaN
// name no colour and fall back to 0. Alarm has no hover colour, so `getHoverColor` gives the same
// pointers.
TEST_F(DynamicColorTest, GradientPositionsRoundHalfAwayAndFallBackToColourZero)
{
    CDynamicColor* alarm = color("Alarm");
    const CDynamicColorData* data = alarm->getColorData();
    struct Case {
        double position;
        int index;
    } cases[] = {{0.0, 0}, {0.5, 8}, {1.0, 15}, {0.1, 2}, {1.2, 0}, {-0.1, 0}, {-0.02, 0}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(alarm->getGradientColor(c.position), data->getColor(c.index)) << c.position;
        EXPECT_EQ(alarm->getHoverColor(c.position), data->getColor(c.index)) << c.position;
    }
}

TEST_F(DynamicColorTest, AColourFoundBeforeItWasDerivedIsAUniformDarkGrey)
{
    CDynamicPalette* bare = barePalette();
    CDynamicColor* color = nullptr;
    ASSERT_OK(
        makeColor(bare, "Early", {{"gradient-size", "1"}, {"opacity", "0.25"}, {"is-hoverable", "true"}}, &color));
    EXPECT_FALSE(color->isReady());
    ASSERT_OK(color->setAttribute(CString("brightness"), CString("5")));
    EXPECT_EQ(color->getColorData()->getColor(0)->shades(), nullptr) << "not ready: nothing derived";
    for (const char* name : {"Early", "Early_Hover"}) {
        // The lookup itself fills the missing shades, which were still null above. The grey
        // ignores the declared tone, brightness and opacity of 0.25.
        const CColor* found = bare->findColor(CString(name), 0.0);
        ASSERT_NE(found->shades(), nullptr);
        for (int shade : {0, 128, 255}) {
            EXPECT_EQ(shadeOf(found, shade), (Rgb{64, 64, 64})) << name;
            EXPECT_EQ(found->shades()[shade].alpha, 255);
        }
        EXPECT_EQ(found->opacity(), 1.0) << "its value stays";
    }
}

} // namespace
