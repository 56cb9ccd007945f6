// Dynamic lists: the interface's defaults and item cache, the value-list
// adapter's items and ids, and how a control binds its item source.

#include "ListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Texts = std::vector<std::string>;

// Builds value-list adapters that count their refreshes, so a test can tell an answer from the
// cache from one that read the list again.
class DynListTest : public ListTest {
protected:
    // The adapter "<name>" on the value list "ui.<list>".
    CCountingDynList* adapter(const char* name, const char* list)
    {
        // A failed create records a failure but does not stop the test. The pointer then stays
        // null, the cast passes null on, and the caller's ASSERT_NE ends the test before the
        // adapter is used.
        CObject* made = nullptr;
        EXPECT_OK(create(ui, "test:counting-dynlist", name, {{"value-list", (std::string("ui.") + list).c_str()}},
                         &made));
        return dynamic_cast<CCountingDynList*>(made);
    }
    static Texts items(CDynList* list, int32_t number = 0)
    {
        CStringArray out;
        list->getItems(number, out);
        return texts(out);
    }
};

TEST_F(DynListTest, TheTopListIsOpenedByTheParentOfNoList)
{
    CScriptedValueList* values = scriptedList("values", {}, {"a"});
    ASSERT_NE(values, nullptr);
    CDynList* list = adapter("list", "values");
    ASSERT_NE(list, nullptr);
    // Only parent list -1 leads to list 0, whatever the item number, even -1. Each other parent
    // gives -1, including the negative -2, so the check is for exactly -1 and not for any negative
    // number.
    struct Case {
        int32_t list, item, subList;
    } cases[] = {{-1, 0, 0}, {-1, 7, 0}, {-1, -1, 0}, {0, 0, -1}, {0, 5, -1}, {3, 1, -1}, {-2, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(list->getSubListId(c.list, c.item), c.subList) << c.list << " " << c.item;
    EXPECT_EQ(list->getCurrentItem(0), -1);
    CDynList::CNamedValues named;
    // The entry put in beforehand shows that getItemAttributes empties the map: with an empty map
    // at the start, a call that did nothing would pass too.
    named["stale"] = CString("x");
    EXPECT_OK(list->getItemAttributes(0, 0, named));
    EXPECT_TRUE(named.isEmpty());
}

TEST_F(DynListTest, ValueListItemsAndIds)
{
    // The texts and ids expected for one value list. An id falls back to the item's index when no
    // number follows the separator: "word;x" stands at index 1 and gets 1, "w;" at index 2 gets 2,
    // while "a;1" gets 1 from its own text.
    struct Case {
        const char* label;
        const char* separator;
        Texts values;
        Texts items;
        std::vector<int32_t> ids;
    } cases[] = {
        {"a number after the separator is the id", ";", {"word;3"}, {"word"}, {3}},
        {"anything else after it: the index", ";", {"a;1", "word;x", "w;"}, {"a", "word", "w"}, {1, 1, 2}},
        {"cut at the last separator", ";", {"a;b;4"}, {"a;b"}, {4}},
        {"no separator: the whole text and the index", ";", {"plain", "other"}, {"plain", "other"}, {0, 1}},
        {"an empty separator never cuts", "", {"a;1", "b;7"}, {"a;1", "b;7"}, {0, 1}},
        {"hexadecimal and negative ids", ";", {"h;0x10", "n;-2"}, {"h", "n"}, {16, -2}},
        {"a separator of several characters", "::", {"x::5", "y:6"}, {"x", "y:6"}, {5, 1}},
        {"no values, no items", ";", {}, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The lists and adapters of earlier cases still exist, so each case needs names of its
        // own. The counter moves on only in the second name, which gives both objects the same
        // number.
        const std::string values = "values" + std::to_string(n);
        const std::string name = "list" + std::to_string(n++);
        ASSERT_NE(scriptedList(values.c_str(), {{"separator-char", c.separator}}, c.values), nullptr);
        CCountingDynList* list = adapter(name.c_str(), values.c_str());
        ASSERT_NE(list, nullptr) << c.label;
        // Every list number gives the same items.
        EXPECT_EQ(items(list, 0), c.items) << c.label;
        EXPECT_EQ(items(list, 4), c.items) << c.label;
        for (int32_t i = 0; i < int32_t(c.ids.size()); ++i) {
            // The loop runs over the ids, which have one entry per item; a value-list item has a
            // text and an id but never a mark, so hasItem stays false even for valid indices.
            EXPECT_EQ(list->getItemId(0, i), c.ids[i]) << c.label << " " << i;
            EXPECT_FALSE(list->hasItem(0, i)) << c.label << " " << i;
            EXPECT_EQ(list->getItemField(0, i).toStdString(), c.items[i]) << c.label << " " << i;
        }
        // One past the end and -1 are the two nearest invalid indices. Both give id -1, which
        // alone does not prove an item missing: "n;-2" shows that ids may be negative.
        EXPECT_EQ(list->getItemId(0, int32_t(c.ids.size())), -1) << c.label;
        EXPECT_EQ(list->getItemId(0, -1), -1) << c.label;
        EXPECT_EQ(list->getItemField(0, int32_t(c.ids.size())), CString()) << c.label;
        EXPECT_EQ(list->getItemField(0, -1), CString()) << c.label;
    }
}

TEST_F(DynListTest, TheCacheIsFilledOncePerListNumberUntilTheListIsUpdated)
{
    CScriptedValueList* values = scriptedList("values", {{"separator-char", ";"}}, {"a;10", "b;20"});
    ASSERT_NE(values, nullptr);
    recorder->watch("ui.list", CDynListObject::kUpdatedEvent);
    CCountingDynList* list = adapter("list", "values");
    ASSERT_NE(list, nullptr);
    // Drops whatever creating the adapter recorded, so the next take() holds only what the first
    // look-up causes.
    recorder->take();

    // The answer is false because the item has no mark, but asking is enough to fill the cache for
    // list number 5.
    EXPECT_FALSE(list->hasItem(5, 0));
    EXPECT_EQ(list->refreshes, 1);
    // The first look-up found the value list: a new binding.
    EXPECT_EQ(recorder->take(), Lines({"list/dynamic-list-updated"}));
    EXPECT_FALSE(list->hasItem(5, 1));
    EXPECT_EQ(list->getItemId(5, 1), 20);
    // An index beyond the two items is a valid answer of the cache, not a reason to read again:
    // the count stays at 1.
    EXPECT_EQ(list->getItemId(5, 9), -1);
    EXPECT_EQ(list->refreshes, 1) << "answered from the cache";
    EXPECT_EQ(list->getItemId(2, 0), 10);
    EXPECT_EQ(list->refreshes, 2) << "another list number is refreshed on its own";

    // An update empties every list number and tells the users.
    ASSERT_OK(list->notifyListUpdated());
    EXPECT_EQ(recorder->take(), Lines({"list/dynamic-list-updated"}));
    EXPECT_FALSE(list->isListCached(5));
    EXPECT_FALSE(list->isListCached(2));
    // After the update the list is read again only when someone asks: the count goes from 2 to 3
    // here and not at the notification. List number 2 is not asked again, so it adds nothing.
    EXPECT_EQ(list->getItemId(5, 0), 10);
    EXPECT_EQ(list->refreshes, 3);

    // A change of the value list updates the adapter: the cache follows.
    values->items = cstrings({"a;11"});
    ASSERT_OK(values->updateValues());
    EXPECT_EQ(recorder->take(), Lines({"list/dynamic-list-updated"}));
    EXPECT_EQ(list->getItemId(5, 0), 11);
    EXPECT_EQ(list->getItemId(5, 1), -1);
    EXPECT_EQ(list->refreshes, 4);

    // A user empties one list number before asking for its items again;
    // the number stays cached.
    list->clearList(5);
    EXPECT_TRUE(list->isListCached(5));
    EXPECT_EQ(list->getItemId(5, 0), -1);
    EXPECT_EQ(list->refreshes, 4);
}

TEST_F(DynListTest, AnEmptyListIsRefreshedOnceToo)
{
    CScriptedValueList* values = scriptedList("values", {}, {});
    ASSERT_NE(values, nullptr);
    CCountingDynList* list = adapter("list", "values");
    ASSERT_NE(list, nullptr);
    // An empty result has to count as cached as well. If the cache took "no entries" for "not read
    // yet", the second look-up would raise the count to 2.
    EXPECT_FALSE(list->hasItem(0, 0));
    EXPECT_EQ(list->getItemId(0, 0), -1);
    EXPECT_EQ(list->refreshes, 1);
}

TEST_F(DynListTest, AnAdapterWithoutItsValueListHasNoItems)
{
    // A missing value list does not stop the adapter from being created; it shows up only as an
    // empty list and ids of -1.
    CCountingDynList* list = adapter("list", "nowhere");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(items(list).empty());
    EXPECT_EQ(list->getItemId(0, 0), -1);
}

// A list whose items record nothing (no id, no mark), counting its reads.
class CReadCountingList : public CDynList {
public:
    // Adds to the array without emptying it and records nothing in the cache. The only trace of a
    // call is the count, so the cached state seen by the test comes from CDynList itself.
    void getItems(int32_t, CStringArray& texts) override
    {
        ++reads;
        texts.add("a");
        texts.add("b");
    }
    int reads = 0;
};

TEST(DynListReadTest, AListNumberEmptiedThenReadIsAnsweredWithoutAnotherRead)
{
    // A menu shows a list as step 2 of CDynList.h says, then asks each
    // item's mark: one read, however many items.
    struct Case {
        const char* what;
        bool readBefore;
    } cases[] = {{"a number never read", false}, {"a number read before", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CReadCountingList list;
        // hasItem fills the cache of number 4 through a read of its own. Setting the count back to
        // 0 leaves only the reads after clearList to be counted.
        if (c.readBefore) {
            EXPECT_FALSE(list.hasItem(4, 0));
            list.reads = 0;
        }
        CStringArray texts;
        // Clearing comes before reading because it marks number 4 as cached. Without it, a number
        // never read would be refreshed by the first hasItem below, and the count would be 2
        // instead of 1.
        list.clearList(4);
        list.getItems(4, texts);
        for (int32_t i = 0; i < texts.count(); ++i) {
            EXPECT_FALSE(list.hasItem(4, i));
            EXPECT_EQ(list.getItemId(4, i), -1);
        }
        EXPECT_EQ(list.reads, 1);
        EXPECT_TRUE(list.isListCached(4));
        // Clearing is per list number: number 5 was neither cleared nor asked for, so it stays
        // uncached.
        EXPECT_FALSE(list.isListCached(5));
    }
}

// The owner of a bound item source: the recorder, whose "dynamic-list-updated"
// handler records the source's updates.
class BindValueListTest : public DynListTest {
protected:
    void SetUp() override
    {
        DynListTest::SetUp();
        // This attribute of the owner names what the adapter is created from. It is read at
        // binding time, so a test can replace it before it calls bind.
        ASSERT_OK(recorder->setAttribute(CString("dynlist-value-list-tag"), CString(CDynListValueList::kTag)));
        values = scriptedList("values", {{"separator-char", ";"}}, {"one;1", "two;2"});
        ASSERT_NE(values, nullptr);
    }
    // The target lives in the test, not in its owner.
    void TearDown() override
    {
        target.reset();
        DynListTest::TearDown();
    }
    CError* bind(const char* source, bool required, const char* handler = CDynListObject::kUpdatedEvent)
    {
        // The binding receives the name of the attribute, not the source itself, so the source
        // must be stored on the owner first. The error texts quote both.
        EXPECT_OK(recorder->setAttribute(CString("items"), CString(source)));
        return CDynListValueList::bindValueList(recorder, target, CString("items"), CString(handler), required);
    }
    int adapterCount() const
    {
        // Counts by the start of the name: a second adapter under the same owner is called
        // "dynlist-value-list#1", which a comparison of whole names would miss.
        int n = 0;
        for (CObject* child : recorder->getChildren())
            n += child->getName().startsWith(CString(CDynListValueList::kChildName)) ? 1 : 0;
        return n;
    }

    CScriptedValueList* values = nullptr;
    CTarget<CDynListObject*> target;
};

TEST_F(BindValueListTest, AValueListIsWrappedInOneNewAdapterPerCall)
{
    ASSERT_OK(bind("ui.values", true));
    EXPECT_EQ(adapterCount(), 1);
    CDynListObject* first = target.resolve();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFullName(), CString("ui.recorder.dynlist-value-list"));
    EXPECT_EQ(items(first), Texts({"one", "two"}));
    EXPECT_EQ(first->getItemId(0, 1), 2);

    ASSERT_OK(bind("ui.values", true));
    EXPECT_EQ(adapterCount(), 2);
    ASSERT_NE(target.resolve(), nullptr);
    // Both adapters are still children of the owner, so their addresses can differ only because
    // the second call made an object of its own.
    EXPECT_NE(target.resolve(), first);

    // The owner hears the adapter's updates.
    recorder->take();
    values->items = cstrings({"three;3"});
    ASSERT_OK(values->updateValues());
    // The first adapter also follows "ui.values" and may be heard as well, so the test looks for
    // the line of the second one, the current target, instead of comparing the whole record.
    const Lines heard = recorder->take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "dynlist-value-list#1/dynamic-list-updated"), heard.end())
        << ::testing::PrintToString(heard);
}

TEST_F(BindValueListTest, TheAdapterComesFromTheRunTimeTemplateTheOwnerNames)
{
    loadEditorTree("UILists.xml");
    ASSERT_TRUE(recorder->findTemplate(CString("list-adapter")));
    ASSERT_OK(recorder->setAttribute(CString("dynlist-value-list-tag"), CString("list-adapter")));
    ASSERT_OK(bind("ui.scale", true));
    CDynListObject* adapter = target.resolve();
    ASSERT_NE(adapter, nullptr);
    EXPECT_NE(adapter->getTemplateOrigin(), nullptr);
    // The value list named by the binding wins over the template's.
    EXPECT_EQ(adapter->getAttrString(CString("value-list")), CString("ui.scale"));
    // The items keep their full text, such as "80%;0.8", so no separator cuts them at ";" here.
    EXPECT_EQ(items(adapter), Texts({"80%;0.8", "90%;0.9", "100%;1.0", "110%;1.1"}));
}

TEST_F(BindValueListTest, ADynamicListIsUsedAsItIs)
{
    CCountingDynList* list = adapter("list", "values");
    ASSERT_NE(list, nullptr);
    ASSERT_OK(bind("ui.list", true));
    // No child is added and the target is the very list named by the attribute, so its updates
    // arrive under its own name "list" instead of an adapter's.
    EXPECT_EQ(adapterCount(), 0);
    EXPECT_EQ(target.resolve(), list);
    recorder->take();
    ASSERT_OK(list->notifyListUpdated());
    EXPECT_EQ(recorder->take(), Lines({"list/dynamic-list-updated"}));
}

TEST_F(BindValueListTest, ARequiredSourceMustResolve)
{
    struct Case {
        const char* label;
        const char* source;
        bool required;
        const char* error;
    } cases[] = {
        {"nothing there", "ui.nowhere", true,
         "Name attribute 'items' refers to invalid dynamic/value list 'ui.nowhere' (in 'ui.recorder')."},
        {"no list there", "ui.interface-client", true,
         "Name attribute 'items' refers to invalid dynamic/value list 'ui.interface-client' (in 'ui.recorder')."},
        {"no name", "", true, "Name attribute 'items' refers to invalid dynamic/value list '' (in 'ui.recorder')."},
        {"not required", "ui.nowhere", false, ""},
    };
    // All cases share one target and one owner. None of them may bind or leave a child behind, or
    // the two checks at the end would fail for the cases after it too.
    for (const Case& c : cases) {
        CError* error = bind(c.source, c.required);
        // An empty expected text stands for success: a source that is not required may be missing
        // without an error, but the target then stays null and the owner has to test for that.
        if (c.error[0] == '\0')
            EXPECT_OK(error) << c.label;
        else
            EXPECT_ERROR(error, c.error) << c.label;
        EXPECT_EQ(target.resolve(), nullptr) << c.label;
        EXPECT_EQ(adapterCount(), 0) << c.label;
    }
}

TEST_F(BindValueListTest, AnAdapterOfAnotherClassIsRefused)
{
    // A plain object can be created under this tag but is no dynamic list. The refused object must
    // not stay under the owner, hence the count of 0 below.
    ASSERT_OK(recorder->setAttribute(CString("dynlist-value-list-tag"), CString("core:object")));
    EXPECT_ERROR(bind("ui.values", true),
                 "Object of invalid class created (child tag 'core:object', child name 'dynlist-value-list').");
    EXPECT_EQ(adapterCount(), 0);
}

} // namespace
