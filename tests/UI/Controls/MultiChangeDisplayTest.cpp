// The multi-change display over the gain of the editor parameter fixture:
// showing and hiding with the controller's multi-change flag, the items
// built from the active-groups list with each group's value text, their
// reuse and release, the panel's placement and the errors of its set-up.
// Tree: "MultiChangeDisplay.xml".

#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {
namespace {

// Loads a small editor tree whose control and item views are the two test classes below, then
// drives the display by hand. The fixture starts a drag to bind the controller to the parameter; a
// test shows the display, fills the group list with "name;number" lines, calls updateItems() and
// reads the children of "items". Expected texts come from the parameter itself, so no number
// format is fixed here. Items leave the tree late, so a test that counts the remaining children
// calls drain() first.
class CMultiChangeControl : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CMultiChangeControl(); }
};

// An item view that counts how many exist and how often the layout told it
// of a new area.
class CCountingItem : public CView {
public:
    // The two static counters run on through the whole process and are not reset between tests, so
    // a test takes a snapshot and compares with that.
    CCountingItem() { ++made; }
    ~CCountingItem() override { ++destroyed; }
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override
    {
        // Counted before the call goes on to CView, so the view is still laid out as a plain one.
        ++areaUpdates;
        return CView::handleViewAreaUpdate(frame, clip);
    }
    static CObject* create() { return new CCountingItem(); }

    static inline int made = 0;
    static inline int destroyed = 0;
    // Kept per object, unlike the two static counters, so that one view's layout traffic can be
    // watched alone.
    int areaUpdates = 0;
};

// Each record ties a tag to a factory and a binding function. Both test classes bind as a plain
// CView and add no bindings of their own.
inline const CCreatorRecord kMultiChangeClasses[] = {
    {"test:counting-item", &CCountingItem::create, &CView::bindClass},
    {"test:multi-change-control", &CMultiChangeControl::create, &CView::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {CMultiChangeDisplay::kTag, &CMultiChangeDisplay::create, &CMultiChangeDisplay::bindClass},
    {CUIParamController::kTag, &CUIParamController::create, &CUIParamController::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
};

using Lines = std::vector<std::string>;

// Registration has to come before the tree is loaded, as the loader makes objects from these tags.
// When SetUp() stops at a fatal assertion, googletest skips the test body but still runs
// TearDown(), which therefore copes with null pointers.
class MultiChangeDisplay : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kMultiChangeClasses);
        // Started before the base set-up and shut down after the base tear-down, so the list texts
        // outlast the tree.
        startupListItemTexts();
        EditorParamTest::SetUp();
        loadEditorTree("MultiChangeDisplay.xml");
        drain();
        // A missing object and one of another class both end as null here, and the assertions
        // below catch either case.
        panel = dynamic_cast<CView*>(ui->findObject(CString("ui.panel")));
        control = dynamic_cast<CView*>(ui->findObject(CString("ui.panel.knob")));
        controller = dynamic_cast<CUIParamController*>(ui->findObject(CString("ui.panel.knob.ui-param-controller")));
        display = dynamic_cast<CMultiChangeDisplay*>(ui->findObject(CString("ui.panel.knob.multichange-display")));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(display, nullptr);
        groups = dynamic_cast<CValueList*>(display->findChild(CString("active-audio-groups")));
        items = dynamic_cast<CView*>(display->findChild(CString("items")));
        param = dynamic_cast<CUIParam*>(control->findChild(CString("ui-param")));
        ASSERT_NE(groups, nullptr);
        ASSERT_NE(items, nullptr);
        ASSERT_NE(param, nullptr);
        // Distinct values of element 1 in groups 0 .. 3.
        for (int32_t g = 0; g < 4; ++g)
            param->setNormValue(1, g, CUIParamValue::of(0.1 + 0.2 * g));
        // Groups 0 to 3 now hold 0.1, 0.3, 0.5 and 0.7, so an item that reads the wrong group can
        // be told by its text. Pending work is finished before the drag starts.
        drain();
        beginDrag();
    }
    void TearDown() override
    {
        // The controller is null when SetUp() failed early. A gesture still open is ended while
        // the tree exists.
        if (controller != nullptr && controller->isGestureActive())
            controller->endDrag();
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    // A drag binds the controller's parameter, as a control's press does.
    void beginDrag()
    {
        // Both the event and the pointer position start at 30, the point from which a later drag
        // step moves.
        CHIDInfo& hid = panel->getWindowSharedData()->getHIDInfo();
        hid.eventX = hid.pointerX = 30;
        hid.eventY = hid.pointerY = 30;
        controller->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, false, false);
    }
    // Replaces the whole list, one entry per line. The tests follow it with updateItems() to see
    // the effect on the items.
    void setGroups(const Lines& lines)
    {
        CStringArray texts;
        for (const std::string& line : lines)
            texts.add(line.c_str());
        ASSERT_OK(groups->setValues(texts));
    }
    // The index must name an existing child, as the result of getChild() is used unchecked.
    std::string itemAttr(int32_t i, const char* name)
    {
        return items->getChild(i)->getAttrString(CString(name)).toStdString();
    }
    // Lists every child, including released ones that still wait for their destruction, so the
    // result can be longer than the group list.
    Lines itemNames()
    {
        Lines out;
        for (int32_t i = 0; i < items->getChildCount(); ++i)
            out.push_back(itemAttr(i, "group-name"));
        return out;
    }
    // Takes a group index from 0, while the list entries count from 1: the entry "C;4" is compared
    // with valueText(3).
    std::string valueText(int32_t group) { return param->getValueText(1, 0, group).toStdString(); }
    // Read from the area's own variables, where the display's placement ends up, and not from an
    // attribute.
    double outerLeft() const { return display->getArea()->value(CViewArea::Var::outerBorderLeft); }
    double outerTop() const { return display->getArea()->value(CViewArea::Var::outerBorderTop); }

    // Plain pointers into the loaded tree, filled by SetUp(); the fixture deletes none of them.
    CView* panel = nullptr;
    CView* control = nullptr;
    CUIParamController* controller = nullptr;
    CMultiChangeDisplay* display = nullptr;
    CValueList* groups = nullptr;
    CView* items = nullptr;
    CUIParam* param = nullptr;
};

// Needs no tree, so it runs without the fixture. Counting against a freshly bound CFrame instead
// of a fixed number keeps the test valid when the frame gains attributes.
TEST(MultiChangeDisplayBinding, AddsTheElementAndItsOwnOffset)
{
    CClassInfo frame;
    CFrame::bindClass(frame);
    CClassInfo info;
    CMultiChangeDisplay::bindClass(info);
    EXPECT_EQ(info.attrs.count(), frame.attrs.count() + 1);
    EXPECT_NE(info.attrs.find(CString("element")), nullptr);
    ASSERT_NE(info.attrs.find(CString("offset-y")), nullptr);
    EXPECT_EQ(info.events.count(), frame.events.count());
}

// Clearing the controller's flag between two show(true) calls is what makes a repeated write
// visible; with the flag left on, a second write would look the same as none.
TEST_F(MultiChangeDisplay, ShowSwitchesTheStateAndTheControllerOnlyOnChanges)
{
    const CString show(CMultiChangeDisplay::kShowState);
    EXPECT_FALSE(display->isShown());
    EXPECT_OK(display->show(false));
    EXPECT_FALSE(display->isStateSet(show));
    EXPECT_FALSE(controller->isMultiChangeActive());

    EXPECT_OK(display->show(true));
    EXPECT_TRUE(display->isStateSet(show));
    EXPECT_TRUE(controller->isMultiChangeActive());
    // A second show leaves the flag alone even when someone cleared it.
    controller->setMultiChangeActive(false);
    EXPECT_OK(display->show(true));
    EXPECT_FALSE(controller->isMultiChangeActive());
    EXPECT_TRUE(display->isShown());

    EXPECT_OK(display->show(false));
    EXPECT_FALSE(display->isStateSet(show));
    EXPECT_FALSE(display->isShown());

    // Without a controller nothing happens.
    ASSERT_OK(display->setAttribute(CString("ui-param-controller-path"), CString("^no-controller")));
    log.texts.clear();
    EXPECT_OK(display->show(true));
    EXPECT_FALSE(display->isShown());
    EXPECT_FALSE(display->isStateSet(show));
    EXPECT_FALSE(controller->isMultiChangeActive());
}

// The numbers in the list need not be consecutive: "C;4" leaves out group index 2 and must read
// index 3, which an implementation using the item's position would get wrong.
TEST_F(MultiChangeDisplay, ItemsNameEachListedGroupWithItsValueText)
{
    ASSERT_OK(display->show(true));
    setGroups({"A;1", "B;2", "C;4"});
    ASSERT_OK(display->updateItems());
    ASSERT_EQ(items->getChildCount(), 3);
    EXPECT_EQ(itemNames(), (Lines{"A", "B", "C"}));
    EXPECT_EQ(itemAttr(0, "value"), valueText(0));
    EXPECT_EQ(itemAttr(1, "value"), valueText(1));
    EXPECT_EQ(itemAttr(2, "value"), valueText(3));
    // Guards the comparisons above: with equal texts, an item showing the wrong group would pass
    // unnoticed.
    EXPECT_NE(valueText(0), valueText(1));
    EXPECT_NE(valueText(1), valueText(3));
    // The first child has the plain name and the later ones add their index: "item", "item#1",
    // "item#2".
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(items->getChild(i)->getName().toStdString(), i == 0 ? "item" : "item#" + std::to_string(i));
}

TEST_F(MultiChangeDisplay, OnlyANameAndAGroupNumberFromOneMakeAnItem)
{
    struct Case {
        const char* item;
        const char* name; // null: no item
        // Index from 0, one less than the number in the entry; not read when the name is null.
        int32_t group;
    };
    // Empty parts are passed over: "x;;2" gives x with group index 1, and "x;3;" gives x with
    // index 2. An entry with no name, or whose number is missing, zero, negative or not numeric,
    // makes no item.
    const Case cases[] = {
        {"x;;2", "x", 1},    {"x;y;z", nullptr, 0}, {"x", nullptr, 0},     {";2", nullptr, 0},
        {"x;0", nullptr, 0}, {"x;-3", nullptr, 0},  {"x;abc", nullptr, 0}, {"x;3;", "x", 2},
    };
    ASSERT_OK(display->show(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        setGroups({c.item});
        ASSERT_OK(display->updateItems());
        // An item left from the case before is only released by the update. Without this, the
        // "x;y;z" case would still count the item made for "x;;2".
        drain();
        ASSERT_EQ(items->getChildCount(), c.name != nullptr ? 1 : 0);
        if (c.name != nullptr) {
            EXPECT_EQ(itemAttr(0, "group-name"), c.name);
            EXPECT_EQ(itemAttr(0, "value"), valueText(c.group));
        }
    }
}

// Reuse goes by position, not by group name: when B drops out of the list, the second child is
// relabelled C instead of being removed.
TEST_F(MultiChangeDisplay, SurplusItemsHideAtOnceAndGoThroughTheBridge)
{
    ASSERT_OK(display->show(true));
    setGroups({"A;1", "B;2", "C;3"});
    ASSERT_OK(display->updateItems());
    ASSERT_EQ(items->getChildCount(), 3);
    CObject* first = items->getChild(0);
    CObject* second = items->getChild(1);
    const int made = CCountingItem::made;

    setGroups({"A;1", "C;3"});
    ASSERT_OK(display->updateItems());
    ASSERT_EQ(items->getChildCount(), 3) << "released, not yet destroyed";
    EXPECT_TRUE(items->getChild(2)->getAttrBool(CString("is-hidden")));
    // The second child now shows C, and the third, already hidden, still carries the C it had
    // before.
    EXPECT_EQ(itemNames(), (Lines{"A", "C", "C"}));

    // Growing again before the bridge ran makes a new item: the released
    // one is on its way out.
    setGroups({"A;1", "B;2", "C;3"});
    ASSERT_OK(display->updateItems());
    // Two children are kept and one is made. The made counter shows this at once, while the child
    // count is right only after the drain below.
    EXPECT_EQ(CCountingItem::made, made + 1);
    drain();
    ASSERT_EQ(items->getChildCount(), 3);
    // The same objects as at the start, so the two kept items were relabelled and not replaced.
    EXPECT_EQ(items->getChild(0), first);
    EXPECT_EQ(items->getChild(1), second);
    EXPECT_EQ(itemNames(), (Lines{"A", "B", "C"}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(items->getChild(i)->getAttrBool(CString("is-hidden"))) << i;

    // Hidden panels keep their items until the next update.
    ASSERT_OK(display->show(false));
    setGroups({});
    // An empty list would release all three items if the display were shown; hidden, the update
    // leaves them alone.
    ASSERT_OK(display->updateItems());
    EXPECT_EQ(items->getChildCount(), 3);
}

TEST_F(MultiChangeDisplay, DragStepsWithAnUnchangedCountMakeAndDestroyNothing)
{
    ASSERT_OK(display->show(true));
    setGroups({"A;1", "B;2", "C;4"});
    ASSERT_OK(display->updateItems());
    // Lets creation and layout from the first update finish, so that the snapshots below hold none
    // of it.
    drain();
    // A view beside the display under the same control. Its area count tells whether a value
    // change set off a new layout around the display.
    auto* sibling = dynamic_cast<CCountingItem*>(control->findChild(CString("sibling")));
    ASSERT_NE(sibling, nullptr);
    const int made = CCountingItem::made;
    const int destroyed = CCountingItem::destroyed;
    const int siblingUpdates = sibling->areaUpdates;
    CHIDInfo& hid = panel->getWindowSharedData()->getHIDInfo();
    for (int step = 0; step < 20; ++step) {
        // The pointer is lowered by one first and the event position takes the result, so twenty
        // steps lead from 30 to 10.
        hid.eventY = hid.pointerY -= 1;
        controller->applyDrag(false, false, true);
        ASSERT_OK(display->updateItems());
    }
    drain();
    EXPECT_EQ(CCountingItem::made, made);
    EXPECT_EQ(CCountingItem::destroyed, destroyed);
    EXPECT_EQ(sibling->areaUpdates, siblingUpdates);
    // The items show the moved values.
    EXPECT_EQ(itemAttr(0, "value"), valueText(0));
    // The expected text is read after the drag, so it is that of the moved value.
    EXPECT_EQ(itemAttr(2, "value"), valueText(3));
}

TEST_F(MultiChangeDisplay, PanelIsCentredOverItsOwnerAndKeptInTheWindow)
{
    struct Case {
        const char* what;
        double panelWidth, ownerX, ownerWidth, scale;
        double left, top;
    };
    // Left is relative to the owner. Centred is (60 - 40) / 2 = 10. A width of 200 would give -70,
    // but the owner's x of 10 allows only -10, the window's left edge. A width of 100 would give
    // -20, but is moved to -58, so that the panel ends at 500 - 58 + 100 = 542. Left is multiplied
    // by the scale in the check, while top is already in pixels.
    const Case cases[] = {
        {"centred", 40, 100, 60, 1, 10, -50},
        {"wider than the owner near the left edge", 200, 10, 60, 1, -10, -50},
        {"at the window's right edge", 100, 500, 60, 1, -58, -50},
        {"at scale 2", 40, 100, 60, 2, 10, -100},
    };
    ASSERT_OK(display->show(true));
    setGroups({"A;1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->getArea()->setScales(c.scale, 1.0);
        ASSERT_OK(display->setAttributeDouble(CString("width"), c.panelWidth));
        ASSERT_OK(control->setAttributeDouble(CString("width"), c.ownerWidth));
        ASSERT_OK(control->setAttribute(CString("outer-border"), CString(("l" + std::to_string(c.ownerX)).c_str())));
        ASSERT_OK(display->updateItems());
        // The layout must have taken the new sizes before the placement means anything. Half a
        // pixel is allowed here for rounding, but not in the placement checks below.
        ASSERT_NEAR(display->getPlacedRect().width, c.panelWidth * c.scale, 0.5);
        ASSERT_NEAR(control->getPlacedRect().x, c.ownerX * c.scale, 0.5);
        EXPECT_NEAR(outerLeft(), c.left * c.scale, 1e-9);
        EXPECT_NEAR(outerTop(), c.top, 1e-9);
    }
}

TEST_F(MultiChangeDisplay, OffsetYAndElementFollowTheirAttributes)
{
    ASSERT_OK(display->show(true));
    setGroups({"A;1", "B;2"});
    ASSERT_OK(display->setAttribute(CString("offset-y"), CString("-20")));
    EXPECT_EQ(display->getOffsetY(), -20.0);
    ASSERT_OK(display->updateItems());
    EXPECT_EQ(outerTop(), -20.0);
    ASSERT_OK(display->setAttribute(CString("offset-y"), CString("high")));
    // Text that is no number reads as 0 and does not keep the earlier -20.
    EXPECT_EQ(display->getOffsetY(), 0.0);

    // The element the items show.
    EXPECT_EQ(display->getElement(), 1) << "from the control's \"element\"";
    ASSERT_OK(display->setAttribute(CString("element"), CString("2")));
    EXPECT_EQ(display->getElement(), 2);
    ASSERT_OK(display->updateItems());
    EXPECT_EQ(itemAttr(1, "value"), param->getValueText(2, 0, 1).toStdString());
    ASSERT_OK(display->setAttribute(CString("element"), CString("two")));
    // An unreadable element gives 0; it does not fall back to the control's 1.
    EXPECT_EQ(display->getElement(), 0);
}

TEST_F(MultiChangeDisplay, SetUpErrorsStopTheUpdate)
{
    struct Case {
        const char* attr;
        const char* value;
        std::string message;
    };
    // The messages contain the display's full name, and a path with a leading dot is resolved
    // below it, so ".items" is reported as this name with ".items" added.
    const std::string at = display->getFullName().toStdString();
    const Case cases[] = {
        {"active-audio-groups", "", "Object name attribute 'active-audio-groups' cannot be empty at " + at + "."},
        {"active-audio-groups", ".no-list",
         "Name attribute 'active-audio-groups' refers to a non-existent object '.no-list' ('" + at + ".no-list') at " +
             at + "."},
        {"active-audio-groups", ".items",
         "Name attribute 'active-audio-groups' refers to object '.items' ('" + at +
             ".items') of incompatible type at " + at + "."},
        {"multichange-item-tag", "ui:no-such-item", "Run-time template 'ui:no-such-item' does not exist."},
        {"multichange-item-tag", "core:timer",
         "Object of invalid class created (child tag 'core:timer', child name 'item')."},
    };
    ASSERT_OK(display->show(true));
    setGroups({"A;1", "B;2"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        const CString old = display->getAttrString(CString(c.attr));
        ASSERT_OK(display->setAttribute(CString(c.attr), CString(c.value)));
        // A value the placement would not produce by itself, so that finding it again proves the
        // update stopped before placing the panel.
        display->getArea()->setOuterBorderLeft(123);
        CError* err = display->updateItems();
        ASSERT_NE(err, nullptr);
        // The error text also names its source, which shows that the display itself raised the
        // error.
        EXPECT_NE(CError::getText(err).toStdString().find("Controls/CMultiChangeDisplay"), std::string::npos)
            << errorText(err);
        EXPECT_ERROR(err, c.message);
        EXPECT_EQ(outerLeft(), 123) << "the panel is not placed after an error";
        // Stays zero through the whole loop, because no update succeeds between the cases.
        EXPECT_EQ(items->getChildCount(), 0);
        // Restored so that the next case fails through its own attribute alone.
        ASSERT_OK(display->setAttribute(CString(c.attr), old));
    }
    // Without ".items".
    CObject::destroy(items);
    // The fixture's items pointer must not be used from here on; the tear-down does not read it.
    EXPECT_ERROR(display->updateItems(), "Unable to find object '.items' ('" + at + ".items') at " + at + ".");
}

} // namespace
} // namespace zel::test
