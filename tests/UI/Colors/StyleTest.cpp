// The style "ui.style": its fourteen outputs as a table over its six
// inputs, what makes it recompute (its flags, the global flags behind their
// live references, the palette's announcements), the repaint of the open
// windows, and what it does without its switch colours, without the shared
// window data and when a write fails. Trees: "Style.xml", "StyleBare.xml".

#include "Core/CNotifyServer.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CStyle.h"
#include "UI/Colors/PaletteDataBytes.h"
#include "UI/Windows/WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zel::test {
namespace {

// Refuses its attribute "refused" while its own "refusing" is true: a view
// whose live reference to a style output fails.
class CRefusingObject : public CObject {
public:
    static constexpr char kTag[] = "test:refusing-object";
    static CObject* create() { return new CRefusingObject(); }
    // The base class is bound first, then the one attribute whose writes go through attrRefused.
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CRefusingObject, "refused", attrRefused);
    }
    // A null result accepts the write. "refusing" is read at each write, so a test can let the
    // tree load normally and make the view refuse later.
    CError* attrRefused(CAttrValue&)
    {
        if (!getAttrBool(CString("refusing")))
            return nullptr;
        return CError::add(nullptr, ZEL_HERE, getFullName(), "@zelstr_Test_attrRefused_Refused Refused.");
    }
};

// Both fixtures register these before they load their tree, because the tree's objects are created
// by tag.
inline const CCreatorRecord kStyleClasses[] = {
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CRefusingObject::kTag, &CRefusingObject::create, &CRefusingObject::bindClass},
    {CStyle::kTag, &CStyle::create, &CStyle::bindClass},
};

// The outputs in their order, texts as they are, integers and doubles as
// printf's %d and %g write them.
std::string outputs(CObject* style)
{
    std::string line;
    // Puts one space between words and none in front. An empty output in the middle leaves two
    // spaces, so it still breaks the comparison instead of vanishing.
    const auto add = [&line](const std::string& word) { line += (line.empty() ? "" : " ") + word; };
    // The names are listed in the order of the expected texts' columns: six texts, two integers,
    // four doubles, two colour names. Changing the order here means changing every expected row.
    for (const char* name : {"title-frame-spread", "title-frame-caption-border", "title-frame-spread-overlays",
                             "meter-inner-border", "meter-inner-border-spread", "meter-inner-border-spread2"})
        add(style->getAttrString(CString(name)).toStdString());
    for (const char* name : {"is-global-light-hidden", "is-shadow-hidden"})
        add(std::to_string(style->getAttrInt(CString(name))));
    for (const char* name : {"overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
                             "overlay-texture-opacity-bg"}) {
        char text[32];
        // %g drops trailing zeros, so 1.0 is written as "1" and 0.0 as "0", which is how the
        // expected rows spell them.
        std::snprintf(text, sizeof text, "%g", style->getAttrDouble(CString(name)));
        add(text);
    }
    for (const char* name : {"panel-color", "panel-gradient-color"})
        add(style->getAttrString(CString(name)).toStdString());
    return line;
}

const char* flag(bool on)
{
    return on ? "true" : "false";
}

class StyleTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The classes must be known before the base SetUp, which brings in the tree named by
        // treeFile().
        registerMissingClasses(kStyleClasses);
        WindowTest::SetUp();
        style = dynamic_cast<CStyle*>(root->findObject(CString("ui.style")));
        ASSERT_NE(style, nullptr);
        palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
        // Gives the colours their values and makes them ready, as the
        // user's stored palette does in the editor.
        ASSERT_OK(palette->applyPaletteData(paletteData({}, 2)));
        secondRoot = dynamic_cast<CView*>(root->findObject(CString("ui.second-window")));
        ASSERT_NE(secondRoot, nullptr);
    }
    const char* treeFile() const override { return "Style.xml"; }

    CDynamicColor* color(const char* name)
    {
        // The leading dot makes the path relative to the palette, so "FlatPanels" is looked up as
        // ".FlatPanels" below it.
        return dynamic_cast<CDynamicColor*>(palette->findObject(CString((std::string(".") + name).c_str())));
    }
    void setSwitch(const char* name, bool on)
    {
        // Values well to each side of the threshold: 60 is on, and -5 shows that a negative
        // brightness also counts as off. The exact limit has its own test.
        ASSERT_OK(color(name)->setAttributeDouble(CString("brightness"), on ? 60.0 : -5.0));
    }
    // One of the global flags the style is bound to.
    void setGlobal(const char* name, bool on)
    {
        // Each flag sits on an object of the same name, for example "ui.global-data.ui-shadows".
        // Writing there rather than to the style makes the change travel through the live
        // reference.
        CObject* holder = root->findObject(CString((std::string("ui.global-data.") + name).c_str()));
        ASSERT_NE(holder, nullptr);
        ASSERT_OK(holder->setAttribute(CString(name), CString(flag(on))));
    }
    // Call it right before the step under test: earlier recomputes have marked these windows dirty
    // too.
    void clearRepaints()
    {
        rootOfMain()->clearDirty();
        secondRoot->clearDirty();
    }
    // An output changed behind the style's back, to see it recompute.
    void spoil(const char* name) { ASSERT_OK(style->setAttribute(CString(name), CString("spoilt"), false)); }

    // These three point into the loaded tree and are looked up by SetUp; the fixture does not
    // destroy them itself.
    CStyle* style = nullptr;
    CDynamicPalette* palette = nullptr;
    CView* secondRoot = nullptr;
};

TEST_F(StyleTest, OutputsFollowTheSixInputs)
{
    // The six inputs in the order of the columns below, then the fourteen outputs as outputs()
    // writes them.
    struct Case {
        bool flat, larger, meterInner, shadows, spotlight, textures;
        const char* expected;
    };
    // In these rows the gradient opacity is 0 when flat, else 0.66 with the spotlight and 1
    // without it. The texture opacity is 0.75 or 0 when flat, with or without textures, and 1 or
    // 0.33 when not. "panel-color" is realistic only when neither flat nor textures is on, while
    // the gradient colour follows the textures alone, which is why the third row mixes "Panel"
    // with "RealisticPanelGradient".
    const Case cases[] = {
        {true, false, false, true, true, true, "1 B5.5 -1 0 2 4 0 0 0 0.33 0.75 1 Panel PanelGradient"},
        {false, false, false, true, false, false,
         "1 B5.5 -1 0 2 4 1 0 1 0.33 0.33 0 RealisticPanel RealisticPanelGradient"},
        {true, false, false, false, false, false, "1 B5.5 -1 0 2 4 1 1 0 0 0 0 Panel RealisticPanelGradient"},
        {false, true, true, false, true, true, "0.25 B4 -1.75 1 3 5 0 1 0.66 0 1 1 Panel PanelGradient"},
        {false, false, true, true, true, false,
         "1 B5.5 -1 1 3 5 0 0 0.66 0.33 0.33 0 RealisticPanel RealisticPanelGradient"},
    };
    // One style runs through all rows without a reset. Each row sets all six inputs, so its result
    // does not depend on the row before.
    for (const Case& c : cases) {
        setSwitch("FlatPanels", c.flat);
        setSwitch("LargerPanelBorder", c.larger);
        setSwitch("MeterInnerBorder", c.meterInner);
        setGlobal("ui-shadows", c.shadows);
        setGlobal("ui-spotlight", c.spotlight);
        setGlobal("ui-textures", c.textures);
        EXPECT_EQ(outputs(style), c.expected) << "flat " << c.flat << " larger " << c.larger << " meter "
                                              << c.meterInner << " shadows " << c.shadows << " spotlight "
                                              << c.spotlight << " textures " << c.textures;
    }
}

TEST_F(StyleTest, ASwitchColourIsOnAboveZeroBrightness)
{
    const CString spread("title-frame-spread");
    // Pins the limit from both sides: 0.001 already counts as on and gives 0.25, exactly 0.0 is
    // off and gives 1.
    ASSERT_OK(color("LargerPanelBorder")->setAttributeDouble(CString("brightness"), 0.001));
    EXPECT_EQ(style->getAttrString(spread), "0.25");
    ASSERT_OK(color("LargerPanelBorder")->setAttributeDouble(CString("brightness"), 0.0));
    EXPECT_EQ(style->getAttrString(spread), "1");
}

TEST_F(StyleTest, EveryTriggerRecomputesAllOutputs)
{
    // The pattern of this test: keep the good outputs, spoil one, fire a trigger without changing
    // an input, and expect the full line back. A trigger that did not recompute would leave
    // "spoilt" in it.
    const std::string before = outputs(style);
    // "ui-flat-panels" only triggers: the flat state stays the colour's.
    spoil("panel-gradient-color");
    // Writes false although the outputs show the flat state; taking the flag as an input would
    // change them. The spoilt output is the last in the list, so the recompute must run to its
    // end.
    ASSERT_OK(style->setAttribute(CString("ui-flat-panels"), CString("false")));
    EXPECT_EQ(outputs(style), before);

    spoil("title-frame-spread");
    // The event is raised by hand, without a colour changing, so the announcement alone must cause
    // the recompute.
    ASSERT_OK(palette->raiseEvent(CString(CDynamicPalette::kUpdatedEvent)));
    EXPECT_EQ(outputs(style), before);

    // The global setting reaches the style through its live reference.
    setGlobal("ui-shadows", false);
    EXPECT_EQ(style->getAttrInt(CString("is-shadow-hidden")), 1);
    EXPECT_EQ(style->getAttrDouble(CString("scroller-shadow-opacity")), 0.0);
    // Switching back must restore the complete line, not only the two outputs checked while the
    // shadows were off.
    setGlobal("ui-shadows", true);
    EXPECT_EQ(outputs(style), before);
}

TEST_F(StyleTest, RecomputingRepaintsEveryListedWindowThatIsStillThere)
{
    clearRepaints();
    ASSERT_OK(style->applyStyle());
    EXPECT_TRUE(rootOfMain()->isWholeViewDirty());
    EXPECT_TRUE(secondRoot->isWholeViewDirty());

    // A listed renderer whose parent is no view, and one that is gone.
    CObject* holder = nullptr;
    // A plain object as the parent: a renderer below it has no view that could be marked dirty.
    ASSERT_OK(ui()->addChild(&holder, CString("core:object"), CString("holder"), false));
    CObject* made = nullptr;
    ASSERT_OK(holder->addChild(&made, CString(CWindowRenderer::kTag), CString("orphan"), false));
    ASSERT_OK(shared->registerWindow(static_cast<CWindowRenderer*>(made)));
    ASSERT_OK(holder->addChild(&made, CString(CWindowRenderer::kTag), CString("gone"), false));
    ASSERT_OK(shared->registerWindow(static_cast<CWindowRenderer*>(made)));
    // Destroyed without being unregistered. "made" was last set to "gone", so "orphan" stays
    // alive.
    CObject::destroy(made);
    // Main window, second window, "orphan" and "gone": the destroyed renderer still has its place
    // in the list, so applyStyle() has to cope with a dead entry.
    ASSERT_EQ(windowList().size(), 4u);
    clearRepaints();
    ASSERT_OK(style->applyStyle());
    // The two odd entries must neither stop the walk nor keep the real windows from being
    // repainted.
    EXPECT_TRUE(rootOfMain()->isWholeViewDirty());
    EXPECT_TRUE(secondRoot->isWholeViewDirty());
}

TEST_F(StyleTest, AnEmptyWindowListRepaintsNothing)
{
    // Both windows still exist and can be checked; only their entries leave the list.
    ASSERT_OK(shared->unregisterWindow(mainWindow));
    ASSERT_OK(shared->unregisterWindow(window("ui.second-window")));
    ASSERT_TRUE(windowList().empty());
    const std::string before = outputs(style);
    spoil("panel-color");
    clearRepaints();
    ASSERT_OK(style->applyStyle());
    // The outputs are computed even with no window to repaint: the spoilt "panel-color" is back.
    EXPECT_EQ(outputs(style), before);
    EXPECT_FALSE(rootOfMain()->isWholeViewDirty());
    EXPECT_FALSE(secondRoot->isWholeViewDirty());
}

TEST_F(StyleTest, AFailingWriteKeepsTheLaterOutputsAndRepaintsNothing)
{
    // Without textures the gradient colour is the realistic one. Turning them on would make it
    // "PanelGradient", so the old name later proves that the last write did not happen.
    setGlobal("ui-textures", false);
    ASSERT_EQ(style->getAttrString(CString("panel-gradient-color")), "RealisticPanelGradient");
    CObject* refuser = root->findObject(CString("ui.refuser"));
    ASSERT_NE(refuser, nullptr);
    // Refusal starts only now, after the tree has loaded and the textures were switched off
    // without trouble.
    ASSERT_OK(refuser->setAttribute(CString("refusing"), CString("true")));
    // The first output is spoilt as the counterpart: it is written before the refused one and must
    // come back right.
    spoil("title-frame-spread");
    clearRepaints();
    // Textures on again: "panel-color" is written and refused, the
    // gradient colour after it is not written.
    CObject* textures = root->findObject(CString("ui.global-data.ui-textures"));
    // The error passes through two live references, from the refusing view to the style and on to
    // the flag, and reaches the caller who set the flag.
    EXPECT_ERROR(textures->setAttribute(CString("ui-textures"), CString("true")), "Refused.");
    EXPECT_EQ(style->getAttrString(CString("title-frame-spread")), "1");
    // Already the value for textures on: outputs written before the failure are kept, not rolled
    // back.
    EXPECT_EQ(style->getAttrDouble(CString("overlay-texture-opacity-bg")), 1.0);
    EXPECT_EQ(style->getAttrString(CString("panel-gradient-color")), "RealisticPanelGradient");
    EXPECT_FALSE(rootOfMain()->isWholeViewDirty());
    EXPECT_FALSE(secondRoot->isWholeViewDirty());
}

// The style alone: no switch colour, no shared window data, no window.
class StyleAloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This fixture does not build on WindowTest, so it sets up by hand what the tree needs:
        // classes, list item texts, main loop, shared object and root.
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kStyleClasses);
        startupListItemTexts();
        // The instance that was set before is kept, so that TearDown can put it back.
        previousLoop = CMainLoop::setInstance(&loop);
        sharedObject = CObject::createPlain();
        sharedObject->makeRoot(nullptr);
        CObject::setSharedObject(sharedObject);
        root = CObject::createPlain();
        // The root gets its notify server before any loading, as the style computes its outputs
        // while the tree loads.
        root->makeRoot(new CNotifyServer());
        std::ifstream in(std::string(ZEL_TEST_TREES) + "/StyleBare.xml", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A tree file that cannot be opened also leaves no bytes, so the failure shows here and
        // not as a loader error.
        ASSERT_FALSE(bytes.empty());
        // The bytes are held in a member and not in a local, so they outlive the loaded tree.
        ASSERT_OK(CObject::loadCompiledData(root, CString("StyleBare.xml"),
                                            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                                            false));
        style = dynamic_cast<CStyle*>(root->findObject(CString("ui.style")));
        ASSERT_NE(style, nullptr);
    }
    void TearDown() override
    {
        // The tree goes first, while the shared object and the loop are still in place. The shared
        // object is unset before it is destroyed, and pending work runs before the loop, a member
        // of this fixture, is replaced.
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(sharedObject);
        loop.runPending();
        CMainLoop::setInstance(previousLoop);
        shutdownListItemTexts();
    }

    CTestMainLoop loop;
    CObject* sharedObject = nullptr;
    CMainLoop* previousLoop = nullptr;
    LogCapture log;
    CObject* root = nullptr;
    CStyle* style = nullptr;
    std::vector<char> bytes;
};

TEST_F(StyleAloneTest, MissingSwitchColoursCountAsFlatPanelsWithoutBorders)
{
    // Computed while the tree loaded, from the flags' live references.
    EXPECT_EQ(outputs(style), "1 B5.5 -1 0 2 4 0 0 0 0.33 0.75 1 Panel PanelGradient");
    // Shows that the style follows its flags without a palette. Textures off takes the two texture
    // opacities from 0.75 and 1 to 0 and makes the gradient realistic, while "panel-color" stays
    // "Panel" because the missing colour counts as flat.
    ASSERT_OK(root->findObject(CString("ui.global-data.ui-textures"))
                  ->setAttribute(CString("ui-textures"), CString("false")));
    EXPECT_EQ(outputs(style), "1 B5.5 -1 0 2 4 0 0 0 0.33 0 0 Panel RealisticPanelGradient");
}

} // namespace
} // namespace zel::test
