// The change-log list: the versions of the shared object as a header per
// version and a marked line per change, on the product's shared data and
// on small shared trees of the tests.

#include "ListFixture.h"
#include "ProductResources.h"
#include "UI/CListItemText.h"

#include "Core/CResourceDirectory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Texts = std::vector<std::string>;

constexpr char kSeparator[] = "[IMG=is.button#HR:Action]";
// The space at the end belongs to the marker, so a change without a text gives an item equal to
// this constant.
constexpr char kMarker[] = "[IMG=is.button#DynListCircle:ListItemMarker] ";

// Puts an empty shared object in the place of the global one and creates the list under a separate
// root, so the tests decide which versions exist and at which child index they stand.
class WhatsNewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes must be known before the list is created by its tag further down.
        registerMissingClasses(kListClasses);
        startupListItemTexts();
        previous_ = CObject::getSharedObject();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        uiRoot = CObject::createPlain();
        uiRoot->makeRoot(nullptr);
        CObject* made = nullptr;
        ASSERT_OK(uiRoot->addChild(&made, CString(CDynListWhatsNew::kTag), CString("whats-new"), false));
        list = dynamic_cast<CDynListWhatsNew*>(made);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // The list goes first, while the shared object it reads still exists. The previous shared
        // object is then put back before the test's own is destroyed, so the global pointer never
        // refers to a destroyed object.
        CObject::destroy(uiRoot);
        CObject::setSharedObject(previous_);
        CObject::destroy(shared);
        shutdownListItemTexts();
    }

    // A plain child with text attributes.
    static CObject* add(CObject* parent, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs = {})
    {
        CObject* child = nullptr;
        EXPECT_OK(parent->addChild(&child, CString("core:object"), CString(name), false));
        for (const auto& [key, value] : attrs)
            EXPECT_OK(child->setAttribute(CString(key), CString(value)));
        return child;
    }
    // A version object with one "p" per change, each holding a "content".
    static CObject* addVersion(CObject* parent, const char* name, const char* version, const char* date,
                               const Texts& changes)
    {
        std::vector<std::pair<const char*, const char*>> attrs = {{"version", version}};
        // Without a date the attribute is left out, not set to an empty text; the header then ends
        // in "1.9, [/B]" with nothing after the comma.
        if (date != nullptr)
            attrs.push_back({"date", date});
        CObject* object = add(parent, name, attrs);
        // Each change gets a "p" of its own, although the list makes a line for every child of a
        // "p".
        for (const std::string& change : changes)
            add(add(object, "p"), "content", {{"value", change.c_str()}});
        return object;
    }
    Texts items(int32_t number = 0)
    {
        // The list empties the array first.
        CStringArray out;
        out.add("stale");
        list->getItems(number, out);
        return texts(out);
    }

    CObject* shared = nullptr;
    CObject* uiRoot = nullptr;
    CDynListWhatsNew* list = nullptr;

private:
    CObject* previous_ = nullptr;
};

TEST_F(WhatsNewTest, TheProductsChangeLog)
{
    CResourceDirectory::registerDirectory(zelProductResources);
    const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
    ASSERT_NE(blob, nullptr);
    {
        // Tags this suite has no class for are made plain objects, and the
        // log says so for each.
        LogCapture quiet;
        ASSERT_OK(CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true));
    }
    // The compiled data is read through the blob found in the directory, so the directory is shut
    // down only after loading.
    CResourceDirectory::shutdown();

    // The version objects, as the data holds them: the first children.
    int32_t versions = 0;
    // Counts the children of each "p" and not the "p" objects, because each child becomes a line.
    int32_t changes = 0;
    while (versions < shared->getChildCount() && shared->getChild(versions)->getName().startsWith("whatsnew")) {
        for (CObject* p : shared->getChild(versions)->getChildren())
            changes += p->getChildCount();
        ++versions;
    }
    ASSERT_EQ(versions, 5);

    const Texts all = items(3);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "[B]Version 1.4, 05-oct-2025[/B]");
    int32_t headers = 0;
    int32_t lines = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& item = all[i];
        if (item.rfind("[B]Version ", 0) == 0) {
            ++headers;
            // The header is counted before this check, so the first one compares with 1 > 1 and
            // must have no separator above it, while each later one must have one.
            EXPECT_EQ(i > 0 && all[i - 1] == kSeparator, headers > 1) << i << " " << item;
        } else if (item.rfind(kMarker, 0) == 0) {
            ++lines;
            EXPECT_GT(item.size(), std::string(kMarker).size()) << i;
        } else {
            EXPECT_EQ(item, kSeparator) << i;
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i + 1].rfind("[B]Version ", 0), 0u) << i;
        }
    }
    EXPECT_EQ(headers, versions);
    EXPECT_EQ(lines, changes);
    // Five versions give 5 headers and 4 separators between them, 2 * 5 - 1 = 9 items, and the
    // changes come on top.
    EXPECT_EQ(int32_t(all.size()), 2 * versions - 1 + changes);
    for (int32_t i = 0; i < int32_t(all.size()); ++i) {
        EXPECT_FALSE(list->hasItem(0, i));
        EXPECT_EQ(list->getItemId(0, i), -1);
    }
}

TEST_F(WhatsNewTest, VersionsOnASharedTree)
{
    // This child moves the first version to index 1, and a separator now stands even above the
    // first header: it depends on the child index, not on whether a version was already listed.
    // "whatsne" is too short to match, while "whatsnewX" matches because only the start of the
    // name counts.
    add(shared, "audio");
    addVersion(shared, "whatsnew", "2.0", "01-jan-2030", {"one", "two", "three"});
    add(shared, "whatsne", {{"version", "0.1"}});
    addVersion(shared, "whatsnewX", "1.9", nullptr, {});
    add(shared, "font");
    EXPECT_EQ(items(), Texts({kSeparator, "[B]Version 2.0, 01-jan-2030[/B]", std::string(kMarker) + "one",
                              std::string(kMarker) + "two", std::string(kMarker) + "three", kSeparator,
                              "[B]Version 1.9, [/B]"}));
    EXPECT_EQ(list->getItemId(0, 1), -1);
    EXPECT_FALSE(list->hasItem(0, 1));
}

TEST_F(WhatsNewTest, EveryChildOfAChangeIsALine)
{
    CObject* version = addVersion(shared, "whatsnew", "1.0", "d", {"first"});
    CObject* p = add(version, "p");
    add(p, "content", {{"value", "second"}});
    add(p, "more", {{"value", "third"}});
    // A child without a value is not skipped: it gives a line with the marker alone.
    add(p, "no-value");
    // Two objects of one name: the object model tells them apart.
    addVersion(shared, "whatsnew", "0.9", "e", {});
    EXPECT_EQ(shared->getChild(1)->getName(), CString("whatsnew#1"));
    EXPECT_EQ(items(), Texts({"[B]Version 1.0, d[/B]", std::string(kMarker) + "first",
                              std::string(kMarker) + "second", std::string(kMarker) + "third", kMarker, kSeparator,
                              "[B]Version 0.9, e[/B]"}));
}

TEST_F(WhatsNewTest, NoVersionsNoItems)
{
    add(shared, "audio");
    add(shared, "whatsne");
    add(shared, "what");
    EXPECT_EQ(items(), Texts({}));
    // Only the global pointer is cleared; the fixture keeps its own, so TearDown can still destroy
    // the object.
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(items(), Texts({}));
}

} // namespace
