// The value list: what a build makes of the empty item, the fixed items,
// the capacity and the separator; which builds raise "values-changed";
// and the items declared in product data.

#include "ListFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Texts = std::vector<std::string>;

// Each row builds its own list from attributes and items, then checks three results of that one
// build: the shown texts, the full texts and the number of fixed items. The rows differ in few
// attributes so that a failing label points at one rule.
TEST_F(ListTest, ValueListBuilds)
{
    struct Case {
        const char* label;
        Attrs attrs;
        Texts items; // the kind's own
        Texts shown;
        Texts full;
        // Fixed items come on top of the capacity: with "max-capacity" 3 and the empty item, 1
        // fixed plus 3 of the five own items gives the four texts expected.
        uint32_t fixed;
    } cases[] = {
        {"the empty item comes first and counts toward the fixed items",
         {{"add-empty-value", "true"}, {"max-capacity", "3"}},
         {"a", "b", "c", "d", "e"},
         {"---", "a", "b", "c"},
         {"---", "a", "b", "c"},
         1},
        {"without it the capacity is the whole list",
         {{"max-capacity", "3"}},
         {"a", "b", "c", "d"},
         {"a", "b", "c"},
         {"a", "b", "c"},
         0},
        {"a capacity of 0 or less is no limit",
         {{"max-capacity", "-1"}},
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d"},
         0},
        {"the shown text is cut at the last separator; the full text stays",
         {{"separator-char", ";"}},
         {"A;B;3", "A", ";3"},
         {"A;B", "A", ""},
         {"A;B;3", "A", ";3"},
         0},
        {"a separator of several characters is searched for whole",
         {{"separator-char", "::"}},
         {"x::1", "y:2", "a::b::c"},
         {"x", "y:2", "a::b"},
         {"x::1", "y:2", "a::b::c"},
         0},
        {"an empty separator cuts nothing",
         {{"separator-char", ""}},
         {"80%;0.8"},
         {"80%;0.8"},
         {"80%;0.8"},
         0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives every case its own object name, list0 to list5, because nothing in the
        // loop removes the list of the case before.
        const std::string name = "list" + std::to_string(n++);
        CScriptedValueList* list = scriptedList(name.c_str(), c.attrs, c.items);
        ASSERT_NE(list, nullptr) << c.label;
        EXPECT_EQ(texts(list->getShownItems()), c.shown) << c.label;
        EXPECT_EQ(texts(list->getFullItems()), c.full) << c.label;
        EXPECT_EQ(list->getFixedItemCount(), c.fixed) << c.label;
    }
}

TEST_F(ListTest, FirstBuildOfAnEmptyListIsReadyWithoutAChange)
{
    // The watches are set by path before the lists exist, since both events are raised while
    // create runs; a watch set on the finished list would miss them.
    recorder->watch("ui.empty", CValueList::kValuesChangedEvent);
    recorder->watch("ui.empty", CValueList::kReadyEvent);
    recorder->watch("ui.filled", CValueList::kValuesChangedEvent);
    recorder->watch("ui.filled", CValueList::kReadyEvent);
    ASSERT_OK(create(ui, CValueList::kTag, "empty", {}));
    // A capacity given with the list is used by the first build, which
    // alone announces the items.
    ASSERT_OK(create(ui, CValueList::kTag, "filled", {{"add-empty-value", "true"}, {"max-capacity", "2"}}));
    // "empty" ends its first build with no items, as it began, so it reports only that it is
    // ready. "filled" gains the empty item, which counts as a change, and announces it before the
    // ready event.
    EXPECT_EQ(recorder->take(), Lines({"empty/value-list-ready", "filled/values-changed", "filled/value-list-ready"}));
}

TEST_F(ListTest, OnlyABuildThatChangesATextRaisesValuesChanged)
{
    CScriptedValueList* list = scriptedList("list", {{"separator-char", ";"}}, {"a;1", "b;2"});
    ASSERT_NE(list, nullptr);
    // Watching starts after the first build, so that build's own event is not counted in the
    // steps.
    recorder->watch(list, CValueList::kValuesChangedEvent);

    struct Step {
        const char* label;
        Texts items;
        // Whether the event is expected compared with the step before, not with the first build:
        // the steps run in order on one list. Going from "b;2" to "b;3" leaves the shown "b" as it
        // was, yet counts as a change.
        bool changed;
    } steps[] = {
        {"the same texts", {"a;1", "b;2"}, false},
        {"a full text alone", {"a;1", "b;3"}, true},
        {"the same again", {"a;1", "b;3"}, false},
        {"one item fewer", {"a;1"}, true},
        {"a shown text", {"c;1"}, true},
    };
    for (const Step& s : steps) {
        list->items = cstrings(s.items);
        ASSERT_OK(list->updateValues());
        // Taking the record also empties it, so each step sees only its own events.
        EXPECT_EQ(recorder->take().size(), s.changed ? 1u : 0u) << s.label;
        EXPECT_EQ(texts(list->getFullItems()), s.items) << s.label;
    }

    // The same text stored in 32-bit characters is the same text.
    CString wide("c;1");
    wide.widen(wide.length());
    // Without this check the comparison could run on two strings stored alike and prove nothing.
    // The last step left "c;1" in the list, so only the storage differs.
    ASSERT_TRUE(wide.isWide());
    list->items = {wide};
    ASSERT_OK(list->updateValues());
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(ListTest, AFailingBuildKeepsTheItemsAndRaisesNothing)
{
    CScriptedValueList* list = scriptedList("list", {{"add-empty-value", "true"}}, {"a", "b"});
    ASSERT_NE(list, nullptr);
    recorder->watch(list, CValueList::kValuesChangedEvent);
    // Set only now, so that the first build succeeds and leaves items that a failing one could
    // lose.
    list->fail = true;
    EXPECT_ERROR(list->updateValues(), "No values.");
    // The event hands the build's error back to its caller, just as the direct call does.
    EXPECT_ERROR(list->runEvent(CString(CValueList::kUpdateValuesEvent)), "No values.");
    EXPECT_EQ(texts(list->getShownItems()), Texts({"---", "a", "b"}));
    EXPECT_TRUE(recorder->take().empty());

    // A failure at the first build ends the set-up before "value-list-ready".
    recorder->watch("ui.failing", CValueList::kReadyEvent);
    CObject* made = nullptr;
    // The set-up steps are called one by one here because the failure must be switched on after
    // the object is made but before its first build.
    ASSERT_OK(ui->addChild(&made, CString("test:scripted-value-list"), CString("failing"), false));
    auto* failing = dynamic_cast<CScriptedValueList*>(made);
    failing->fail = true;
    ASSERT_OK(failing->init());
    ASSERT_OK(failing->postInit());
    // The first build runs in this step: the two before it succeed although the failure is already
    // switched on.
    EXPECT_ERROR(failing->initChilds(), "No values.");
    EXPECT_TRUE(recorder->take().empty());
}

TEST_F(ListTest, SetValuesAlwaysAnnouncesAndNeverCuts)
{
    CScriptedValueList* list = scriptedList("list", {{"separator-char", ";"}}, {"a;1"});
    ASSERT_NE(list, nullptr);
    recorder->watch(list, CValueList::kValuesChangedEvent);
    CStringArray items;
    items.add("a;1");
    items.add("b;2");
    // The second round sets the same texts again and still expects the event, unlike updateValues,
    // which stays silent when nothing changed.
    for (int round = 0; round < 2; ++round) {
        ASSERT_OK(list->setValues(items));
        EXPECT_EQ(recorder->take(), Lines({"list/values-changed"})) << round;
        EXPECT_EQ(texts(list->getShownItems()), Texts({"a;1", "b;2"}));
        EXPECT_EQ(texts(list->getFullItems()), Texts({"a;1", "b;2"}));
    }
    // The next build cuts again.
    ASSERT_OK(list->updateValues());
    // A build reads the kind's own items, still just "a;1", so the two values set above are
    // replaced and not merged.
    EXPECT_EQ(texts(list->getShownItems()), Texts({"a"}));
}

TEST_F(ListTest, ACapacityChangeRebuildsAtOnce)
{
    CScriptedValueList* list = scriptedList("list", {{"max-capacity", "3"}}, {"a", "b", "c", "d"});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 3);
    recorder->watch(list, CValueList::kValuesChangedEvent);

    ASSERT_OK(list->setAttribute(CString("max-capacity"), CString("3")));
    EXPECT_TRUE(recorder->take().empty()) << "an unchanged capacity does nothing";
    ASSERT_OK(list->setAttribute(CString("max-capacity"), CString("1")));
    EXPECT_EQ(texts(list->getShownItems()), Texts({"a"}));
    ASSERT_OK(list->setAttribute(CString("max-capacity"), CString("none")));
    EXPECT_EQ(list->getCount(), 4) << "a capacity that is no number is none";
    // One event for going from 3 items to 1 and one for going from 1 to 4; the unchanged capacity
    // added none.
    EXPECT_EQ(recorder->take(), Lines({"list/values-changed", "list/values-changed"}));

    // "update-values" rebuilds too.
    list->items = cstrings({"z"});
    ASSERT_OK(list->runEvent(CString(CValueList::kUpdateValuesEvent)));
    EXPECT_EQ(texts(list->getShownItems()), Texts({"z"}));
}

TEST_F(ListTest, DeclaredItems)
{
    loadEditorTree("UILists.xml");
    struct Case {
        const char* list;
        Texts items;
        // Manual items count as fixed, and so does the empty item: x and y give 2, and 3 with
        // "---" before them.
        uint32_t fixed;
    } cases[] = {
        {"paragraph-with-break", {"one[BR]two"}, 0},
        // Text directly under the list is one item up to the next
        // paragraph; an empty paragraph gives none.
        {"loose-text-then-paragraphs", {"a[BR]b", "c", "d"}, 0},
        // A paragraph's own content joins the pending text; children of
        // other tags are skipped with their subtrees.
        {"paragraph-contents", {"e", "fg"}, 0},
        {"manual-items", {"x", "y"}, 2},
        // The capacity limits the kind's own items only.
        {"empty-value-and-manual-items", {"---", "x", "y"}, 3},
        {"scale", {"80%;0.8", "90%;0.9", "100%;1.0", "110%;1.1"}, 0},
    };
    for (const Case& c : cases) {
        CValueList* list = valueList(c.list);
        ASSERT_NE(list, nullptr) << c.list;
        EXPECT_EQ(texts(list->getShownItems()), c.items) << c.list;
        // Shown and full texts are held to the same list, so no case expects a cut: "80%;0.8"
        // stays whole in both.
        EXPECT_EQ(texts(list->getFullItems()), c.items) << c.list;
        EXPECT_EQ(list->getFixedItemCount(), c.fixed) << c.list;
    }

    // The free-standing collection, as the text view uses it.
    CStringArray collected;
    // An entry put in beforehand shows that the collecting appends to the array and does not clear
    // it.
    collected.add("kept");
    CValueList::addTextChildren(valueList("loose-text-then-paragraphs"), collected);
    EXPECT_EQ(texts(collected), Texts({"kept", "a[BR]b", "c", "d"}));
}

} // namespace
