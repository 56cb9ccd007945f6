// The control array on the parameter stack: the tree
// "ControlArrayParams.xml" over the editor parameter fixture, whose gain
// the arrays' objects show. The UI parameter's values are linear gains
// (about 0.708 .. 2.818), so its minimum rounds to 1: value index v is the
// gain v + 1.

#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CControlArray.h"
#include "UI/Windows/WindowFixture.h"
#include "support/EditorParamFixture.h"

#include <algorithm>
#include <string>

namespace zel::test {
namespace {

// The tag "ui:textview-p" is bound to a plain object, so a tree that names it can be built without
// a real text view.
inline const CCreatorRecord kControlArrayParamClasses[] = {
    {CControlArray::kTag, &CControlArray::create, &CControlArray::bindClass},
    {CDynListValueList::kTag, &CDynListValueList::create, &CDynListValueList::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
};

class ControlArrayParamTest : public EditorParamTest {
protected:
    // The classes and item texts must be in place before the tree is loaded. Draining then
    // delivers the parameter's description, without which the array stays inactive, and clearing
    // what was sent at the end leaves each test with its own messages only.
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kControlArrayParamClasses);
        startupListItemTexts();
        EditorParamTest::SetUp();
        loadEditorTree("ControlArrayParams.xml");
        drain();
        array = dynamic_cast<CControlArray*>(ui->findObject(CString("ui.gains-view.array")));
        ASSERT_NE(array, nullptr);
        values = array->getValuesParam();
        ASSERT_NE(values, nullptr);
        clearSent();
    }
    // Takes down the tree before the item texts, the reverse of the order in SetUp.
    void TearDown() override
    {
        EditorParamTest::TearDown();
        shutdownListItemTexts();
    }

    // Runs the event of a choice made in a popup: the object is named by its full path and the
    // choice by its index. "combine-changes" is added only on request, so the plain case also
    // covers its absence.
    static CError* popupResult(CControlArray* a, int object, int index, bool combine = false)
    {
        CAttrMap args;
        args.get("source").setText(a->getObject(object)->getFullName());
        args.get("index").setInt(index);
        if (combine)
            args.get("combine-changes").setInt(1);
        return a->runEvent(CString("popup-result"), args);
    }
    // Sends the index unchecked, so a test can pass one that belongs to no object.
    CError* toggle(int object)
    {
        CAttrMap args;
        args.get("object-index").setInt(object);
        return array->runEvent(CString("toggle-default-value"), args);
    }
    double value(int element) { return values->getValue(element).v[0]; }
    // Writes to the parameter itself, past the array, so neither its value list nor its
    // unique-value rule takes part. Whether the objects show the new value depends on a later
    // refresh.
    void setRaw(CUIParam* param, int element, double v)
    {
        CUIParamValue record;
        record.v[0] = v;
        param->setValue(element, CUIParam::kCurrentGroup, record);
    }

    CControlArray* sibling(const char* name) const
    {
        return dynamic_cast<CControlArray*>(ui->findObject(CString((std::string("ui.gains-view.") + name).c_str())));
    }
    // Gives null both for a missing child and for one that is not a parameter, so callers assert
    // the result.
    static CUIParam* param(CControlArray* a, const char* name)
    {
        return dynamic_cast<CUIParam*>(a->findChild(CString(name)));
    }

    CControlArray* array = nullptr;
    CUIParam* values = nullptr;
};

TEST_F(ControlArrayParamTest, ObjectsShowTheCaptionOfTheirValueOrTheUnknownMark)
{
    struct Case {
        double gain;
        int position;
        const char* caption;
    };
    // The shown value is the rounded gain less the rounded minimum, 1. A gain of 0.9 gives 1 - 1 =
    // 0 and 2.0 gives 2 - 1 = 1, while 2.6 gives 3 - 1 = 2, which has no item in the list:
    // position -1 and the "?" mark.
    const Case cases[] = {{0.9, 0, "Zero"}, {2.0, 1, "One"}, {2.6, -1, "?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        setRaw(values, 0, c.gain);
        ASSERT_OK(array->updateObjects());
        EXPECT_EQ(array->getObject(0)->getAttrInt(CString("object-value")), c.position);
        EXPECT_EQ(array->getObject(0)->getAttrString(CString("object-value-title")).toStdString(), c.caption);
    }
}

TEST_F(ControlArrayParamTest, APopupResultWritesTheItemsValueInOneUndoStep)
{
    const size_t before = undoHistory(*base).size();
    // Position 1 holds the value 1, written as 1 + the rounded minimum.
    ASSERT_OK(popupResult(array, 0, 1));
    EXPECT_DOUBLE_EQ(value(0), 2.0);
    // Depth 0 means that the edit opened for the write was closed again.
    EXPECT_EQ(values->getEditDepth(), 0u);
    EXPECT_EQ(undoHistory(*base).size(), before + 1);
    const std::vector<std::string> history = undoHistory(*base);
    // The title of the change stands one before the last entry of the history.
    EXPECT_EQ(history[history.size() - 2], "Gain change (G1)");
}

TEST_F(ControlArrayParamTest, ACombinedResultGoesOutThroughTheChangeSet)
{
    // Position 0 holds the value 0, written as 0 + 1 = 1.0.
    ASSERT_OK(popupResult(array, 1, 0, /*combine=*/true));
    EXPECT_DOUBLE_EQ(value(1), 1.0);
    const std::vector<std::string> lines = sent();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "submit-undo-data 'Gain change (G1)'"), lines.end())
        << ::testing::PrintToString(lines);
}

TEST_F(ControlArrayParamTest, UniqueValuesClearAnotherObjectAtTheSameValue)
{
    auto* unique = dynamic_cast<CControlArray*>(ui->findObject(CString("ui.gains-view.unique")));
    ASSERT_NE(unique, nullptr);
    CUIParam* param = unique->getValuesParam();
    ASSERT_NE(param, nullptr);
    // Object 1 starts at the gain that object 0 is about to take: index 1 plus the rounded minimum
    // 1 is 2.0.
    setRaw(param, 0, 1.0);
    setRaw(param, 1, 2.0);
    // No value list: the index is the value.
    ASSERT_OK(popupResult(unique, 0, 1));
    EXPECT_DOUBLE_EQ(param->getValue(0).v[0], 2.0);
    // Cleared to 0, which the parameter holds at its minimum.
    EXPECT_DOUBLE_EQ(param->getValue(1).v[0], param->getMinValue(0));
}

TEST_F(ControlArrayParamTest, ToggleGoesToTheDefaultAndBackToTheSavedValue)
{
    const double default0 = values->getDefaultValue(0, 0);
    // Any gain other than the default will do; the first toggle has to save it for the second to
    // bring it back.
    setRaw(values, 0, 2.5);
    ASSERT_OK(toggle(0));
    EXPECT_DOUBLE_EQ(value(0), default0);
    ASSERT_OK(toggle(0));
    EXPECT_DOUBLE_EQ(value(0), 2.5);

    // At its default with nothing saved: the default again.
    const double default1 = values->getDefaultValue(1, 0);
    setRaw(values, 1, default1);
    ASSERT_OK(toggle(1));
    EXPECT_DOUBLE_EQ(value(1), default1);
}

TEST_F(ControlArrayParamTest, TheFirstToggleOfAnObjectFillsTheSavedValuesUpToItWithDefaults)
{
    setRaw(values, 2, 2.5);
    ASSERT_OK(toggle(2));
    EXPECT_DOUBLE_EQ(value(2), values->getDefaultValue(2, 0));
    // The saved values are kept per element of the array, and within that by object index.
    const auto* store = array->getSavedValues().lookup(array->getElement());
    ASSERT_NE(store, nullptr);
    // Saving for object 2 needs entries 0 to 2. The two before it were never toggled and get their
    // defaults, not their current values.
    ASSERT_EQ(store->count(), 3u);
    EXPECT_DOUBLE_EQ(*store->lookup(0), values->getDefaultValue(0, 0));
    EXPECT_DOUBLE_EQ(*store->lookup(1), values->getDefaultValue(1, 0));
    EXPECT_DOUBLE_EQ(*store->lookup(2), 2.5);

    // Indexes of no object are ignored: the store does not grow.
    for (const int stray : {-1, 3, 1000}) {
        // An index of 1000 would otherwise fill the store up to it. The same store pointer is read
        // after each call.
        ASSERT_OK(toggle(stray));
        EXPECT_EQ(store->count(), 3u);
    }
}

TEST_F(ControlArrayParamTest, AnInactiveValuesParameterDisablesTheArrayUntilItTurnsActive)
{
    CObject* made = nullptr;
    // Nothing is drained after this, so the bridge has no description yet and the array made below
    // meets an inactive parameter.
    ASSERT_OK(create(ui, "ui:param-bridge", "late-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", kGain}}, &made));
    CObject* view = ui->findObject(CString("ui.gains-view"));
    ASSERT_NE(view, nullptr);
    CControlArray* late = nullptr;
    ASSERT_OK(view->createChild(&late, CString("test:late-array"), CString("late"), true, nullptr, nullptr));
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->isDisabled());
    ASSERT_EQ(late->getObjectCount(), 2);
    // While inactive the title is empty; the "?" is kept for an active parameter whose value has
    // no caption.
    EXPECT_EQ(late->getObject(0)->getAttrString(CString("object-value-title")).toStdString(), "");

    drain(); // the description arrives
    EXPECT_FALSE(late->isDisabled());
    EXPECT_EQ(late->getObject(0)->getAttrString(CString("object-value-title")).toStdString(), "?");

    // "is-disabled" keeps it disabled whatever the parameter does.
    ASSERT_OK(late->setAttribute(CString("is-disabled"), CString("true")));
    EXPECT_TRUE(late->isDisabled());
}

TEST_F(ControlArrayParamTest, CountAndSelectedObjectFollowTheirParameters)
{
    CControlArray* counted = sibling("counted");
    ASSERT_NE(counted, nullptr);
    CUIParam* count = param(counted, CControlArray::kCountParamName);
    CUIParam* selected = param(counted, CControlArray::kSelectedObjectParamName);
    ASSERT_NE(count, nullptr);
    ASSERT_NE(selected, nullptr);
    // With a count parameter "object-count" is not used.
    EXPECT_NE(counted->getObjectCount(), 5);

    // The count is the rounded gain itself, without taking off the minimum: 2.6 gives 3 objects
    // and 0.9 gives 1.
    setRaw(count, 0, 2.6);
    drain();
    EXPECT_EQ(counted->getObjectCount(), 3);
    setRaw(count, 0, 0.9);
    drain();
    EXPECT_EQ(counted->getObjectCount(), 1);

    // 1.8 rounds to 2. The selection is reported as the parameter gives it, although the array has
    // a single object by now.
    setRaw(selected, 0, 1.8);
    drain();
    EXPECT_EQ(counted->getSelectedObject(), 2);
    // The attribute only counts while no parameter gives the selection.
    ASSERT_OK(counted->setAttributeInt(CString("selected-object"), 0));
    EXPECT_EQ(counted->getSelectedObject(), 2);
    // This array takes its selection from the attribute, so here the same call does have an
    // effect.
    ASSERT_OK(array->setAttributeInt(CString("selected-object"), 1));
    EXPECT_EQ(array->getSelectedObject(), 1);
}

TEST_F(ControlArrayParamTest, WithValuesUpdatesDisabledAPopupResultChangesNoParameter)
{
    CControlArray* frozen = sibling("frozen");
    ASSERT_NE(frozen, nullptr);
    CUIParam* param = frozen->getValuesParam();
    ASSERT_NE(param, nullptr);
    const double before = param->getValue(0).v[0];
    // Value, undo history and outgoing messages are all compared, so a write that was made and
    // then taken back would show too.
    const size_t steps = undoHistory(*base).size();
    ASSERT_OK(popupResult(frozen, 0, 1));
    drain();
    EXPECT_DOUBLE_EQ(param->getValue(0).v[0], before);
    EXPECT_EQ(undoHistory(*base).size(), steps);
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
}

TEST_F(ControlArrayParamTest, IgnoringInactiveValuesLeavesTheChildrenAloneUntilTheParameterIsActive)
{
    CObject* made = nullptr;
    ASSERT_OK(create(ui, "ui:param-bridge", "late-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", kGain}}, &made));
    CObject* view = ui->findObject(CString("ui.gains-view"));
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* name;
        bool ignore;
        int valueWhileInactive; // after a refresh of a child set to 7
    };
    // With the same inactive parameter, a refresh resets the child from 7 to 0 in the first array
    // and leaves the 7 in the second.
    const Case cases[] = {{"follows", false, 0}, {"ignores", true, 7}};
    std::vector<CControlArray*> arrays;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAttrMap attrs;
        attrs.get("is-ignore-inactive-values").setInt(c.ignore ? 1 : 0);
        CControlArray* late = nullptr;
        ASSERT_OK(view->createChild(&late, CString("test:late-array"), CString(c.name), true, &attrs, nullptr));
        ASSERT_NE(late, nullptr);
        // 7 is set by hand as a marker: it differs from the 0 that a refresh writes while the
        // parameter is inactive.
        ASSERT_OK(late->getObject(0)->setAttributeInt(CString("object-value"), 7));
        ASSERT_OK(late->updateObjects());
        EXPECT_EQ(late->getObject(0)->getAttrInt(CString("object-value")), c.valueWhileInactive);
        arrays.push_back(late);
    }
    drain(); // the description arrives: both refresh
    for (CControlArray* late : arrays) {
        SCOPED_TRACE(late->getName().toStdString());
        EXPECT_FALSE(late->isDisabled());
        // Once active, both arrays show the rounded gain less the rounded minimum, so the marker
        // is gone from the ignoring one as well.
        EXPECT_EQ(late->getObject(0)->getAttrInt(CString("object-value")),
                  roundToInt32(late->getValuesParam()->getValue(0).v[0]) -
                      roundToInt32(late->getValuesParam()->getMinValue(0)));
    }
}

} // namespace
} // namespace zel::test
