// The A/B button on the real audio side: the tree "ButtonAB.xml" over the
// plug-in control fixture. A click swaps the side, writes the A/B parameter
// and asks the plug-in control to exchange the settings; a parameter update
// only changes the look; the side shows on the button, on its copy button
// (also one made later) and in the letters' colours and borders.

#include "ButtonFixture.h"

#include "UI/Controls/CButtonAB.h"
#include "UI/Presets/PluginControlFixture.h"
#include "UI/Windows/WindowFixture.h"
#include "support/AudioParamAccess.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

// A plug-in control whose A/B action fails.
class CFailingPluginControl : public CPluginControl {
public:
    static CObject* create() { return new CFailingPluginControl(); }
    // The error replaces the whole A/B action, so no exchange is requested and the button sees
    // only the failure.
    CError* onAB() override { return CError::add(nullptr, ZEL_HERE, getFullName(), "A/B refused."); }
};

// The failing control reuses the base class's binding, as it adds no attribute of its own; only
// its creator and its tag differ.
inline const CCreatorRecord kButtonABClasses[] = {
    {CButtonAB::kTag, &CButtonAB::create, &CButtonAB::bindClass},
    {"test:failing-plugin-control", &CFailingPluginControl::create, &CPluginControl::bindClass},
};

class ButtonABTest : public PluginControlTest {
protected:
    void SetUp() override
    {
        // The window classes and the list item texts come before the base SetUp, the button
        // classes after it but before the tree that uses them is loaded.
        registerMissingClasses(kWindowClasses);
        startupListItemTexts();
        PluginControlTest::SetUp();
        registerMissingClasses(kButtonClasses);
        registerMissingClasses(kButtonABClasses);
        // The A/B state starts at A (the parameter's default is 1).
        setAudioValues(audioParam(kPair), 0, {0, 2});
        // Lets the value 0 arrive before the tree is loaded, so that the buttons are built with
        // side A.
        drain();
        loadEditorTree("ButtonAB.xml");
        drain();
        control = dynamic_cast<CPluginControl*>(ui->findObject(CString("ui.plugin-control")));
        ASSERT_NE(control, nullptr);
        ab = button("ab-button");
        copy = dynamic_cast<CButton*>(ui->findObject(CString("ui.ab.ab-copy")));
        ASSERT_NE(ab, nullptr);
        ASSERT_NE(copy, nullptr);
        // Drops what loading has sent; the tests count requests from here.
        clearSent();
    }
    // Reverse order of SetUp: the base takes the objects down while the list item texts still
    // exist.
    void TearDown() override
    {
        PluginControlTest::TearDown();
        shutdownListItemTexts();
    }

    CButtonAB* button(const char* name) const
    {
        return dynamic_cast<CButtonAB*>(ui->findObject(CString((std::string("ui.ab.") + name).c_str())));
    }
    // A click is a press followed by a release without a cursor position. If the press fails, the
    // release is not sent. The caller gets the error and has to release it.
    static CError* click(CButton* b)
    {
        CAttrMap none;
        if (CError* err = b->runEvent(CString("mouse-press"), none))
            return err;
        return b->runEvent(CString("mouse-release"), none);
    }
    static std::string attr(CButtonAB* b, const char* label, const char* name)
    {
        CObject* view = b->findObject(CString((std::string(".labels.") + label).c_str()));
        return view != nullptr ? view->getAttrString(CString(name)).toStdString() : "<none>";
    }
    // "A" or "B" when the button's side, its "b-state", the copy button's
    // (when given) and the letters' colours agree; else what disagrees.
    static std::string shown(CButtonAB* b, CButton* copyButton)
    {
        const bool bState = b->isStateSet(CString(CButtonAB::kBState));
        const std::string side = b->isA() ? "A" : "B";
        // "b-state" is the opposite of isA(), so equal values are the error: on side A the state
        // must be off, on side B on.
        if (bState == b->isA())
            return "b-state " + std::to_string(bState) + " on side " + side;
        // Skipped for buttons without a copy button, which pass null.
        if (copyButton != nullptr && copyButton->isStateSet(CString(CButtonAB::kBState)) != bState)
            return "copy button disagrees on side " + side;
        const std::string a = attr(b, "a", "color");
        const std::string bColor = attr(b, "b", "color");
        // The letter of the current side has "Selection", the other one "ButtonAB". Both are
        // checked, so two highlighted letters count as wrong too.
        const bool colours = b->isA() ? (a == "Selection" && bColor == "ButtonAB")
                                      : (a == "ButtonAB" && bColor == "Selection");
        if (!colours)
            return "colours " + a + "/" + bColor + " on side " + side;
        return side;
    }
    std::string shown() const { return shown(ab, copy); }
    double abValue() { return audioValue(audioParam(kPair), 0, 0, 0); }
    // The A/B parameter's value as the audio side reports it.
    void updateFromAudio(double value)
    {
        setAudioValues(audioParam(kPair), 0, {value, 2});
        drain();
    }
    // Counts the exchange requests among the client messages since the last clearSent().
    size_t exchanges() const
    {
        size_t n = 0;
        for (const LoggedMessage& m : baseConnector->clientMessages)
            n += m.name == basemsg::kExchangeShadowPreset ? 1 : 0;
        return n;
    }

    CPluginControl* control = nullptr;
    CButtonAB* ab = nullptr;
    CButton* copy = nullptr;
};

TEST_F(ButtonABTest, AFreshButtonShowsSideA)
{
    // isA() is checked apart from shown(), and the colours are spelled out once, so that the
    // helper the other tests rely on is itself covered.
    EXPECT_TRUE(ab->isA());
    EXPECT_EQ(shown(), "A");
    EXPECT_FALSE(copy->isStateSet(CString(CButtonAB::kBState)));
    EXPECT_EQ(attr(ab, "a", "color"), "Selection");
    EXPECT_EQ(attr(ab, "b", "color"), "ButtonAB");
}

// Each click writes the side into the parameter, runs "on-ab" once (one
// exchange request) and shows the new side.
TEST_F(ButtonABTest, AClickSwapsTheSideWritesTheParameterAndExchangesOnce)
{
    ASSERT_OK(click(ab));
    // The written parameter also comes back as an update. Draining before the checks proves that
    // this does not swap the side again or add a second exchange.
    drain();
    EXPECT_FALSE(ab->isA());
    EXPECT_EQ(shown(), "B");
    EXPECT_TRUE(copy->isStateSet(CString(CButtonAB::kBState)));
    EXPECT_EQ(copy->getAttrString(CString("title")).toStdString(), "B");
    // Side B is stored as 1 and side A as 0, as the second click shows.
    EXPECT_EQ(abValue(), 1.0);
    EXPECT_EQ(exchanges(), 1u);

    ASSERT_OK(click(ab));
    drain();
    EXPECT_EQ(shown(), "A");
    EXPECT_EQ(copy->getAttrString(CString("title")).toStdString(), "A");
    EXPECT_EQ(abValue(), 0.0);
    // The count runs on from the first click: one request for each, also on the way back to A.
    EXPECT_EQ(exchanges(), 2u);
}

// The copy button's release copies the current values into the shadow.
TEST_F(ButtonABTest, TheCopyButtonRunsOnCopy)
{
    ASSERT_OK(click(copy));
    const Strings sent = registryRequests();
    // Comparing the whole list shows that the copy sends this one request and no exchange. It goes
    // out under the plug-in control's listen id, not the button's.
    EXPECT_EQ(sent, Strings{request(basemsg::kUpdateShadowPreset, control->getListenId())});
}

TEST_F(ButtonABTest, OtherEventsDoNotSwap)
{
    // Only the wheel event needs an attribute; the others run with an empty map.
    CAttrMap wheel;
    wheel.get("delta").setDouble(1.0);
    const struct {
        const char* press;
        const char* release;
    } cases[] = {{"mouse-press-r", "mouse-release-r"}, {"mouse-press", "mouse-cancel"}, {nullptr, "mouse-wheel"}};
    // A full right click, a left press that is cancelled, and a wheel step without a press. Only a
    // left press completed by its release may swap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        CAttrMap none;
        if (c.press != nullptr) {
            ASSERT_OK(ab->runEvent(CString(c.press), none));
        }
        ASSERT_OK(ab->runEvent(CString(c.release), std::string(c.release) == "mouse-wheel" ? wheel : none));
        // Checked after each round, so two swaps that cancel out cannot go unnoticed.
        EXPECT_EQ(shown(), "A");
    }
    EXPECT_EQ(exchanges(), 0u);
}

// Updates round to the nearest integer (halves away from zero) and never
// run "on-ab"; an update under another registration changes nothing.
TEST_F(ButtonABTest, ParameterUpdatesOnlyChangeTheLook)
{
    // 0.4 rounds to 0 and stays on A, 0.5 rounds up to 1 and gives B. The last two cases go back
    // to A and to B with exact values.
    const struct {
        double value;
        const char* side;
    } cases[] = {{0.4, "A"}, {0.5, "B"}, {0.0, "A"}, {1.0, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        updateFromAudio(c.value);
        EXPECT_EQ(shown(), c.side);
    }
    EXPECT_EQ(exchanges(), 0u);

    // Back to a known side A before the foreign update, which must leave it there.
    updateFromAudio(0.0);
    ASSERT_EQ(shown(), "A");
    // The stored value becomes 1 without a drain(), so the button has not heard of it yet. If it
    // accepted the update below, it would show B.
    setAudioValues(audioParam(kPair), 0, {1.0, 2});
    CUIParamUpdate other;
    // Only the id is wrong; the parameter itself is the button's own. The id alone must therefore
    // make the button ignore the update.
    other.id = ab->getAbParamId() + 1;
    other.param = ab->getRegisteredUIParam(ab->getAbParamId());
    EXPECT_OK(ab->updateActiveState(other));
    EXPECT_EQ(shown(), "A");
}

TEST_F(ButtonABTest, BothLettersShiftWhileHeld)
{
    CAttrMap none;
    // The border has to go on a cancel as well, or the letters would stay shifted after an aborted
    // press.
    for (const char* end : {"mouse-release", "mouse-cancel"}) {
        SCOPED_TRACE(end);
        ASSERT_OK(ab->runEvent(CString("mouse-press"), none));
        // Both letters move, whichever side is current; the highlight plays no part in this.
        EXPECT_EQ(attr(ab, "a", "outer-border"), "LT1 BR-1");
        EXPECT_EQ(attr(ab, "b", "outer-border"), "LT1 BR-1");
        ASSERT_OK(ab->runEvent(CString(end), none));
        EXPECT_EQ(attr(ab, "a", "outer-border"), "");
        EXPECT_EQ(attr(ab, "b", "outer-border"), "");
    }
}

TEST_F(ButtonABTest, ACopyButtonMadeLaterTakesTheSideWhenReady)
{
    CButtonAB* late = button("late-ab");
    ASSERT_NE(late, nullptr);
    // The tree has no copy button for this one yet. That is allowed, and the side can be changed
    // meanwhile.
    EXPECT_EQ(late->getCopyButton(), nullptr);
    // Side B is the one to test with: a new button starts without "b-state", so picking up side A
    // would look the same as doing nothing.
    ASSERT_OK(late->setABState(false, /*notify=*/false));
    EXPECT_EQ(shown(late, nullptr), "B");

    CObject* made = nullptr;
    ASSERT_OK(create(ui->findObject(CString("ui.ab")), CButton::kTag, "late-copy", {{"has-view-states", "true"}},
                     &made));
    auto* lateCopy = dynamic_cast<CButton*>(made);
    ASSERT_NE(lateCopy, nullptr);
    // Nothing calls the A/B button between creating the copy button and this check, so the state
    // is passed on while the copy button is being made.
    EXPECT_TRUE(lateCopy->isStateSet(CString(CButtonAB::kBState)));
    EXPECT_EQ(late->getCopyButton(), lateCopy);
}

// Without its A/B parameter the button stays enabled and a click still
// swaps and exchanges, skipping only the write; an inactive parameter
// disables it.
TEST_F(ButtonABTest, AMissingParameterOnlySkipsTheWrite)
{
    CButtonAB* noParam = button("no-param");
    ASSERT_NE(noParam, nullptr);
    EXPECT_FALSE(noParam->isDisabled());
    // The click must not fail for lack of a parameter: the side and the request below show that
    // the rest still runs.
    ASSERT_OK(click(noParam));
    EXPECT_FALSE(noParam->isA());
    EXPECT_EQ(exchanges(), 1u);

    CButtonAB* inactive = button("inactive");
    ASSERT_NE(inactive, nullptr);
    EXPECT_TRUE(inactive->isDisabled());
    // Removes the first button's request, so the single exchange expected below belongs to the
    // inactive button.
    clearSent();
    // With notify set, "on-ab" runs even on a disabled button. The loop below then checks that no
    // parameter change was sent.
    ASSERT_OK(inactive->setABState(false, /*notify=*/true));
    EXPECT_EQ(shown(inactive, nullptr), "B");
    EXPECT_EQ(exchanges(), 1u);
    for (const LoggedMessage& m : baseConnector->clientMessages)
        EXPECT_NE(m.name, basemsg::kChangeParam);
}

// A failing "on-ab" still leaves the look matching the stored side.
TEST_F(ButtonABTest, AFailingExchangeStillShowsTheStoredSide)
{
    CObject* failing = nullptr;
    // The button finds its plug-in control by the path "ui.plugin-control", so the failing one has
    // to take over that name. "control" must not be used after this line.
    CObject::destroy(control);
    ASSERT_OK(create(ui, "test:failing-plugin-control", "plugin-control",
                     {{"param-registry", "master-registry"}, {"interface-client", "ui.interface-client"}},
                     &failing));
    CButtonAB* fresh = nullptr;
    CObject* made = nullptr;
    CObject* parent = ui->findObject(CString("ui.ab"));
    // The button is taken through its stages by hand, because its labels must exist before
    // initChilds() and can only be made once the button is there.
    ASSERT_OK(parent->addChild(&made, CString(CButtonAB::kTag), CString("fresh"), false));
    fresh = dynamic_cast<CButtonAB*>(made);
    ASSERT_NE(fresh, nullptr);
    CAttrMap pending;
    pending.get("has-view-states").setText("true");
    // The button holds a pointer to this local map during init(). It is taken back before the
    // result is asserted, since a failing ASSERT_OK leaves the function and the map with it.
    fresh->setPendingAttributes(&pending);
    CError* initError = fresh->init();
    fresh->setPendingAttributes(nullptr);
    ASSERT_OK(initError);
    ASSERT_OK(fresh->postInit());
    CObject* labels = nullptr;
    ASSERT_OK(create(fresh, CView::kViewTag, "labels", {}, &labels));
    ASSERT_OK(create(labels, CCaption::kTag, "a", {}));
    ASSERT_OK(create(labels, CCaption::kTag, "b", {}));
    // Looks up ".labels", ".labels.a" and ".labels.b"; called before the captions are made, it
    // would fail.
    ASSERT_OK(fresh->initChilds());

    CError* err = click(fresh);
    // The error has to reach the caller, and yet the button shows B: the side was swapped before
    // the exchange failed and is not taken back.
    ASSERT_NE(err, nullptr);
    EXPECT_NE(errorText(err).find("A/B refused."), std::string::npos);
    CError::release(err);
    EXPECT_EQ(shown(fresh, nullptr), "B");
}

TEST_F(ButtonABTest, MissingPartsFailTheirStage)
{
    CObject* parent = ui->findObject(CString("ui.ab"));
    // Labels made before initChilds: none, ".labels" only, without "b".
    const struct {
        std::vector<const char*> letters;
        bool withLabels;
        const char* missing;
    } cases[] = {{{}, false, ".labels"}, {{}, true, ".labels.a"}, {{"a"}, true, ".labels.b"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        CObject* made = nullptr;
        // Buttons from earlier rounds stay under the same parent, so each gets its own name:
        // partial0, partial1, partial2.
        const std::string name = "partial" + std::to_string(n++);
        ASSERT_OK(parent->addChild(&made, CString(CButtonAB::kTag), CString(name.c_str()), false));
        // init() and postInit() succeed without any labels; only initChilds() needs them.
        ASSERT_OK(made->init());
        ASSERT_OK(made->postInit());
        if (c.withLabels) {
            CObject* labels = nullptr;
            ASSERT_OK(create(made, CView::kViewTag, "labels", {}, &labels));
            for (const char* letter : c.letters)
                ASSERT_OK(create(labels, CCaption::kTag, letter, {}));
        }
        CError* err = made->initChilds();
        ASSERT_NE(err, nullptr);
        // The text is taken out before the error is released, as it is needed for the check after
        // that.
        const std::string text = errorText(err);
        CError::release(err);
        EXPECT_NE(text.find("Unable to find object '" + std::string(c.missing) + "'"), std::string::npos) << text;
    }

    // With the control gone, init() itself fails, one stage earlier than for missing labels.
    CObject::destroy(control);
    CObject* made = nullptr;
    ASSERT_OK(parent->addChild(&made, CString(CButtonAB::kTag), CString("orphan"), false));
    CError* err = made->init();
    ASSERT_NE(err, nullptr);
    const std::string text = errorText(err);
    CError::release(err);
    EXPECT_NE(text.find("Unable to find object 'ui.plugin-control'"), std::string::npos) << text;

    // An object of another class under that name.
    ASSERT_OK(create(ui, "core:object", "plugin-control", {}));
    made = nullptr;
    ASSERT_OK(parent->addChild(&made, CString(CButtonAB::kTag), CString("mismatch"), false));
    // The name is found this time, but the object is a plain one. The button reports the wrong
    // type separately from a missing object.
    err = made->init();
    ASSERT_NE(err, nullptr);
    const std::string mismatch = errorText(err);
    CError::release(err);
    EXPECT_NE(mismatch.find("Incompatible type of object 'ui.plugin-control'"), std::string::npos) << mismatch;
}

} // namespace
} // namespace zel::test
