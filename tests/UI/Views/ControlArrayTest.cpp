// The control array on the tree "ControlArray.xml": its children made from
// the object template, growing and shrinking, and the captions of the values
// in attribute mode.

#include "UI/Params/CDynListValueList.h"
#include "UI/Views/CControlArray.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/ViewWindowFixture.h"
#include "support/RecordingTarget.h"

#include <string>

namespace zel::test {
namespace {

// Drives control arrays with count changes, attribute changes and events, then reads the outcome
// from the children's attributes, the error state of their button views and the calls a recording
// target leaves in the trace. The class table is registered before the tree is set up, and the
// fixture finds each array by its name below "ui.main". Several tests share the array "attr",
// whose two children both show the array's single value, so one change has to reach both captions.
// Tests that compare the trace or the recorder's events clear them first.
inline const CCreatorRecord kControlArrayClasses[] = {
    {CControlArray::kTag, &CControlArray::create, &CControlArray::bindClass},
    {CDynListValueList::kTag, &CDynListValueList::create, &CDynListValueList::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
    {CViewState::kTag, &CViewState::create, &CObject::bindClass},
    {CViewCommand::kTag, &CViewCommand::create, &CObject::bindClass},
    {CRecordingTarget::kTag, &CRecordingTarget::create, &CRecordingTarget::bindClass},
};

class ControlArrayTest : public ViewWindowTest {
protected:
    void SetUp() override
    {
        // Registration comes before the base set-up so that the tags are known when the tree named
        // by treeFile() is built.
        registerMissingClasses(kControlArrayClasses);
        ViewWindowTest::SetUp();
    }
    const char* treeFile() const override { return "ControlArray.xml"; }

    // Gives null both for a missing object and for one that is not a control array, because
    // dynamic_cast passes null through. Tests that use the result directly depend on the name
    // being in the tree.
    CControlArray* array(const char* name) const
    {
        return dynamic_cast<CControlArray*>(root->findObject(CString((std::string("ui.main.") + name).c_str())));
    }
    static std::string text(CObject* object, const char* attr) { return object->getAttrString(CString(attr)).toStdString(); }
    static int number(CObject* object, const char* attr) { return object->getAttrInt(CString(attr)); }
    static bool hasError(CView* view) { return view->isStateSet(CString("error")); }
    // The path is relative to the child. The error state is kept on this inner view, so hasError()
    // is asked about the button rather than the child.
    static CView* button(CView* child) { return dynamic_cast<CView*>(child->findObject(CString(".button"))); }
};

// An array that has no tag to make its children from is refused by createChild itself, through the
// returned error.
TEST_F(ControlArrayTest, AnArrayWithoutObjectTagFailsToInitialise)
{
    CObject* made = nullptr;
    CError* err = main->createChild(&made, CString("test:tagless-array"), CString("tagless"), true, nullptr, nullptr);
    EXPECT_ERROR(err, "Object tag not defined.");
}

TEST_F(ControlArrayTest, ObjectCountMakesTheChildrenWithTheirNumbersAndTitles)
{
    CControlArray* single = array("single");
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->getObjectCount(), 1);
    CView* child = single->getObject(0);
    EXPECT_EQ(child->getName().toStdString(), "object0");
    EXPECT_EQ(child->getParent(), single);
    // The index counts from zero and "object-index-incr" is one more, so the first child carries 0
    // and 1.
    EXPECT_EQ(number(child, "object-index"), 0);
    EXPECT_EQ(number(child, "object-index-incr"), 1);
    EXPECT_EQ(text(child, "object-title"), "?");
    // No values parameter: the value is unknown, shown as "?" with the error
    // state on the state view.
    EXPECT_EQ(number(child, "object-value"), -1);
    EXPECT_EQ(text(child, "object-value-title"), "?");
    ASSERT_NE(button(child), nullptr);
    EXPECT_TRUE(hasError(button(child)));
    EXPECT_FALSE(hasError(child));

    // Neither array has children at the start; the growing test uses "absent" as its empty
    // starting point.
    EXPECT_EQ(array("none")->getObjectCount(), 0);
    EXPECT_EQ(array("absent")->getObjectCount(), 0);
}

TEST_F(ControlArrayTest, ATitleListGivesTheCountAndTheTitlesOverObjectCount)
{
    CControlArray* a = array("titled");
    ASSERT_EQ(a->getObjectCount(), 4);
    EXPECT_EQ(text(a->getObject(0), "object-title"), "Low");
    // Separators inside a title are kept whole, unlike in value captions, where the text after the
    // last one is cut off.
    EXPECT_EQ(text(a->getObject(3), "object-title"), "a;b;c");
    // Titles are refreshed by the list's update; objects beyond it keep none.
    ASSERT_OK(a->setObjectCount(5));
    ASSERT_OK(a->runEvent(CString("object-title-list-update")));
    // The list has four titles, so its update takes the count of 5 set by hand back to 4.
    EXPECT_EQ(a->getObjectCount(), 4);
    // Titles keep the marker that value captions drop.
    EXPECT_EQ(text(a->getObject(1), "object-title"), "[N/A]Mid");
}

TEST_F(ControlArrayTest, GrowingAddsTheNextIndexesAndShrinkingHidesAtOnceAndDestroysLater)
{
    CControlArray* a = array("absent");
    ASSERT_OK(a->setObjectCount(2));
    // The second call starts from two children, so it has to add object2 to object4, with names
    // and indexes carrying on from the existing ones.
    ASSERT_OK(a->setObjectCount(5));
    ASSERT_EQ(a->getObjectCount(), 5);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(a->getObject(i)->getName().toStdString(), "object" + std::to_string(i));
        EXPECT_EQ(number(a->getObject(i), "object-index"), i);
    }
    // Both pointers are taken before shrinking, since indexes 3 and 4 lie outside the new count of
    // 3. They stay usable only until the pending work has run, which destroys the two views.
    CView* third = a->getObject(3);
    CView* fourth = a->getObject(4);
    ASSERT_OK(a->setObjectCount(3));
    EXPECT_EQ(a->getObjectCount(), 3);
    EXPECT_TRUE(third->getAttrBool(CString("is-hidden")));
    EXPECT_TRUE(fourth->getAttrBool(CString("is-hidden")));
    EXPECT_NE(a->findChild(CString("object3")), nullptr); // still there until the bridge runs
    loop.runPending();
    EXPECT_EQ(a->findChild(CString("object3")), nullptr);
    EXPECT_EQ(a->findChild(CString("object4")), nullptr);
    EXPECT_NE(a->findChild(CString("object2")), nullptr);

    ASSERT_OK(a->setObjectCount(-4)); // a faulty count means none
    EXPECT_EQ(a->getObjectCount(), 0);
}

TEST_F(ControlArrayTest, CaptionsDropTheNotAvailableMarkerAndCutAtTheLastSeparator)
{
    struct Case {
        int value;
        const char* caption;
        bool error;
    };
    // Item 2 is "a;b" and is shown as "a"; item 3 is "a;b;c" and is shown as "a;b", so only the
    // part after the last separator goes. The list ends at item 3, which makes 4 the first value
    // past it; that and -1 both give "?" with the error.
    const Case cases[] = {
        {0, "Low", false}, {1, "Mid", false}, {2, "a", false}, {3, "a;b", false}, {4, "?", true}, {-1, "?", true},
    };
    CControlArray* a = array("attr");
    ASSERT_EQ(a->getObjectCount(), 2);
    EXPECT_EQ(text(a->getObject(0), "object-value-list"), "ui.main.attr.dynlist-value-list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_OK(a->setAttributeInt(CString("object-value"), c.value));
        // Setting the value attribute on the array does not refresh the children by itself; this
        // call carries the value and its caption to them.
        ASSERT_OK(a->updateObjects());
        for (int i = 0; i < 2; ++i) {
            CView* child = a->getObject(i);
            EXPECT_EQ(number(child, "object-value"), c.value);
            EXPECT_EQ(text(child, "object-value-title"), c.caption);
            EXPECT_EQ(hasError(button(child)), c.error);
        }
    }
}

TEST_F(ControlArrayTest, WhileDisabledEveryCaptionIsEmptyAndNewChildrenShowTheError)
{
    CControlArray* a = array("attr");
    // The attribute change acts at once: the captions are emptied with no call to updateObjects().
    ASSERT_OK(a->setAttribute(CString("is-disabled"), CString("true")));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text(a->getObject(i), "object-value-title"), "");
        EXPECT_FALSE(hasError(button(a->getObject(i)))); // the state stays as it was
    }
    ASSERT_OK(a->setObjectCount(3));
    EXPECT_EQ(text(a->getObject(2), "object-value-title"), "");
    // A child made while disabled has had no value shown yet, so it starts with the error state,
    // while the two older children keep their error-free state.
    EXPECT_TRUE(hasError(button(a->getObject(2))));

    ASSERT_OK(a->setAttribute(CString("is-disabled"), CString("false")));
    // Enabling refreshes all children, so the new one gets the caption of value 0 and loses its
    // error.
    EXPECT_EQ(text(a->getObject(2), "object-value-title"), "Low");
    EXPECT_FALSE(hasError(button(a->getObject(2))));
}

TEST_F(ControlArrayTest, APopupResultInAttributeModeSetsTheArraysValueFromTheChosenItem)
{
    CControlArray* a = array("attr");
    recorder->calls.clear();
    CAttrMap args;
    // The source path tells which child the popup belonged to, here object1, while "index" is the
    // chosen list item and becomes the value of the whole array.
    args.get("source").setText("ui.main.attr.object1.button");
    args.get("index").setInt(2);
    ASSERT_OK(a->runEvent(CString("popup-result"), args));
    EXPECT_EQ(number(a, "object-value"), 2);
    EXPECT_EQ(text(a->getObject(0), "object-value-title"), "a");
    EXPECT_EQ(text(a->getObject(1), "object-value-title"), "a");
    // The array's own handling replaces the view's: no popup is closed.
    EXPECT_TRUE(recorder->events().empty());

    // A source without an object index counts as object 0; an index that
    // names no object is ignored.
    CAttrMap stray;
    stray.get("source").setText("ui.nowhere");
    stray.get("index").setInt(0);
    ASSERT_OK(a->runEvent(CString("popup-result"), stray));
    EXPECT_EQ(number(a, "object-value"), 0);
    // The arguments still choose item 2 through object1, so a value of 2 would show that a bad
    // "object-index" was accepted. With two children, 2 is the first index out of range.
    for (const int index : {-1, 2, 7}) {
        SCOPED_TRACE(index);
        ASSERT_OK(a->getObject(1)->setAttributeInt(CString("object-index"), index));
        ASSERT_OK(a->runEvent(CString("popup-result"), args));
        EXPECT_EQ(number(a, "object-value"), 0);
    }
}

TEST_F(ControlArrayTest, SettingTheValueByItsTextFindsTheItemAndAnUnknownTextOnlyRefreshes)
{
    CControlArray* a = array("attr");
    CAttrMap args;
    // The search compares the item's full text, so "a;b;c" finds item 3 although its caption reads
    // "a;b".
    args.get("string").setText("a;b;c");
    ASSERT_OK(a->runEvent(CString("set-object-value-by-string"), args));
    EXPECT_EQ(number(a, "object-value"), 3);
    EXPECT_EQ(text(a->getObject(0), "object-value-title"), "a;b");

    // Changed behind the array's back, then refreshed by an unknown text.
    ASSERT_OK(a->setAttributeInt(CString("object-value"), 0));
    // The caption still shows item 3 here while the value is already 0. The unknown text must
    // leave that 0 alone and only bring the caption up to date.
    args.get("string").setText("nothing like it");
    ASSERT_OK(a->runEvent(CString("set-object-value-by-string"), args));
    EXPECT_EQ(number(a, "object-value"), 0);
    EXPECT_EQ(text(a->getObject(0), "object-value-title"), "Low");
}

TEST_F(ControlArrayTest, PopupResultCommandsGetTheChosenValueAndItsTextInAttributeMode)
{
    trace().clear();
    CAttrMap args;
    args.get("source").setText("ui.main.attr.object0.button");
    args.get("index").setInt(2);
    ASSERT_OK(array("attr")->runEvent(CString("popup-result"), args));
    // The item's own text, marker and separators included.
    EXPECT_EQ(trace(), std::vector<std::string>{"target.select index=2 object-value=2 object-value-string=a;b"});

    // Outside attribute mode the commands run only with "is-call-popup-result",
    // with the result's own arguments.
    trace().clear();
    CAttrMap plain;
    plain.get("source").setText("ui.main.called.object0");
    plain.get("index").setInt(1);
    // The trace shows the index alone: outside attribute mode no "object-value" or
    // "object-value-string" is added.
    ASSERT_OK(array("called")->runEvent(CString("popup-result"), plain));
    EXPECT_EQ(trace(), std::vector<std::string>{"target.select index=1"});
}

TEST_F(ControlArrayTest, ReadyIsRaisedOnceTheObjectsExist)
{
    CObject* target = root->findObject(CString("ui.target"));
    ASSERT_NE(target, nullptr);
    // The listener is attached by path before "late" exists, because the event is raised while
    // createChild runs and a later listener would miss it.
    target->listenObject(CString("ui.main.late"), CString(CControlArray::kReadyEvent), CString("select"));
    trace().clear();
    CControlArray* late = nullptr;
    ASSERT_OK(main->createChild(&late, CString("test:ready-array"), CString("late"), true, nullptr, nullptr));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->getObjectCount(), 3);
    // One event for the whole array, not one for each of its three children.
    ASSERT_EQ(trace().size(), 1u);
    // rfind with position 0 tests the start of the line only, so other arguments in the record do
    // not matter.
    EXPECT_EQ(trace()[0].rfind("target.select", 0), 0u) << trace()[0];
    EXPECT_NE(trace()[0].find("event-name=control-array-ready"), std::string::npos) << trace()[0];
}

} // namespace
} // namespace zel::test
