/*
 * Checks that shared attributes bound to the same stored record follow each other across separate
 * object trees. A setValue stores the record and posts a notification to the bridge of each
 * listening tree; the attribute itself changes only when runPosted hands that notification to the
 * tree's bridge handler. The tests can therefore look at the state between the write and its
 * delivery. The stores behind CAppData are shared by the tests in a process, so each test uses
 * record names of its own.
 */
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSharedAttribute.h"
#include "Core/CSystem.h"
#include "TestObjects.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zel {
namespace {

using test::CQueueBridge;
using test::errorLines;
using test::str;

// The bridge handler is created by a lambda and uses the plain CObject binding; the entry with the
// empty name and null functions ends the table.
inline const CCreatorRecord kSharedAttributeClasses[] = {
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {"test:bridge-handler", []() -> CObject* { return new CObjectEventBridgeHandler(); }, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// One editor-like tree: a root and its thread context "ui", whose bridge
// keeps the posted events until the test runs them.
struct Editor {
    // The handler needs a root to hang under, so the tree is built first and the event context is
    // started last.
    Editor()
    {
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        ui = static_cast<CObjectEventBridgeHandler*>(test::addInitialised(root, "test:bridge-handler", "ui"));
        ui->startEventContext(&bridge);
    }
    // The members go after this body has run, so the bridge is still there while the tree is being
    // destroyed.
    ~Editor() { CObject::destroy(root); }

    // Runs what was posted, as the editor's thread would.
    void runPosted()
    {
        std::vector<CAttrMap> posted;
        // Swapping empties the bridge before any handler runs. An event posted by a handler then
        // waits for the next call instead of growing the vector this loop walks over.
        posted.swap(bridge.posted);
        for (CAttrMap& args : posted)
            CError::logAndRelease(ui->onBridgedEvent(args));
    }

    CObject* root = nullptr;
    CObjectEventBridgeHandler* ui = nullptr;
    CQueueBridge bridge;
};

class SharedAttribute : public test::ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        test::registerMissingClasses(kSharedAttributeClasses);
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
    }

    // A shared attribute under `parent`; attribute pairs name=value.
    static CError* make(CObject* parent, const char* name,
                        std::initializer_list<std::pair<const char*, const char*>> attrs, CSharedAttribute** out)
    {
        // The attributes are collected first and passed to the creation, so that initialisation
        // already sees them. The object is handed out even when an error is returned, and the
        // caller then has to destroy it.
        CAttrMap pending;
        for (const auto& a : attrs)
            pending.get(a.first).setText(a.second);
        CObject* child = nullptr;
        CError* err = test::createInitialised(parent, &child, "core:shared-attribute", name, &pending);
        *out = static_cast<CSharedAttribute*>(child);
        return err;
    }
    static CSharedAttribute* add(CObject* parent, const char* name,
                                 std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CSharedAttribute* sa = nullptr;
        EXPECT_OK(make(parent, name, attrs, &sa));
        return sa;
    }
    static std::string value(CObject* o) { return str(o->getAttrString(CString("value"))); }
};

TEST_F(SharedAttribute, TwoTreesFollowEachOther)
{
    Editor a, b;
    const auto attrs = {std::pair{"storage-type", "local"}, std::pair{"attribute", "value"},
                        std::pair{"data-name", "sa-two-trees"}, std::pair{"def-value", "dflt"}};
    CSharedAttribute* sa = add(a.ui, "opt", attrs);
    CSharedAttribute* sb = add(b.ui, "opt", attrs);
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(value(sa), "dflt"); // no record yet
    EXPECT_EQ(value(sb), "dflt");

    EXPECT_OK(sa->setValue(CString("hello")));
    // The writer gets no shortcut: its own value stays "dflt" until its tree runs the posted
    // event, just like that of the other tree.
    EXPECT_EQ(value(sa), "dflt"); // changes only through the notification
    ASSERT_EQ(a.bridge.posted.size(), 1u);
    ASSERT_EQ(b.bridge.posted.size(), 1u);
    EXPECT_EQ(str(b.bridge.posted[0].get("sender").getString()), str(sb->getFullName()));
    EXPECT_EQ(b.bridge.posted[0].get("listener-proc").getString(), "update");
    a.runPosted();
    b.runPosted();
    EXPECT_EQ(value(sa), "hello");
    EXPECT_EQ(value(sb), "hello");
    EXPECT_TRUE(CSystem::isFileExisting(
        CString::concat(CSystem::getPreferencesFolder(), "Kestrelin/Audio Plug-Ins/ZDR-330/sa-two-trees")));

    // A write on another thread is posted to each editor's own bridge.
    std::thread writer([&] { CError::release(sb->setValue(CString("from afar"))); });
    // Joining first means the writer has finished posting before this thread reads the two queues,
    // which have no lock in this test.
    writer.join();
    a.runPosted();
    b.runPosted();
    EXPECT_EQ(value(sa), "from afar");
    EXPECT_EQ(value(sb), "from afar");

    // A tree that goes away stops listening; the other keeps following.
    CObject::destroy(b.root);
    // Cleared so that the destructor of b does not destroy the same tree a second time.
    b.root = nullptr;
    EXPECT_EQ(CAppData::local()->listenerCount(int64_t(CAppData::local()->getRecordId(CString("sa-two-trees")))), 1u);
    CError::release(sa->setValue(CString("last")));
    a.runPosted();
    EXPECT_EQ(value(sa), "last");
}

TEST_F(SharedAttribute, InitRefusesWrongStorageTypesAndMissingAttributeNames)
{
    // Storage types are matched by case: "Global" is refused, while "global" in the last row
    // passes that check and fails only on the empty attribute name.
    const struct {
        const char* storage;
        const char* attribute;
        const char* message;
    } cases[] = {
        {"Global", "value", "Invalid storage type \"Global\" specified."},
        {"", "value", "Invalid storage type \"\" specified."},
        {"global", "", "No attached attribute name specified."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storage);
        CSharedAttribute* sa = nullptr;
        CError* err = make(root, "bad", {{"storage-type", c.storage}, {"attribute", c.attribute}}, &sa);
        const std::vector<std::string> lines = errorLines(err);
        // Two lines are expected: the message, then the place in CSharedAttribute followed by the
        // name of the object, "bad".
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.message);
        EXPECT_TRUE(lines[1].starts_with("Core/CSharedAttribute( ") && lines[1].ends_with(" ) // bad")) << lines[1];
        CError::release(err);
        // A failed initialisation still yields an object, but one without a value or a data name.
        // It is destroyed here, before the next row adds another "bad" under the same root.
        ASSERT_NE(sa, nullptr);
        EXPECT_FALSE(sa->hasAttr(CString("value")));
        EXPECT_EQ(sa->getDataName(), CString()); // never attached
        CObject::destroy(sa);
    }
}

TEST_F(SharedAttribute, RecordsAreKeptApartByStoreAndName)
{
    Editor e;
    // Without "data-name" the object's own name is the record.
    CSharedAttribute* local = add(e.ui, "sa-shadows", {{"storage-type", "local"}, {"attribute", "value"}});
    // Shares the record name with the first attribute but not the store; the third shares the
    // store but not the name. A write to the first must reach neither.
    CSharedAttribute* group =
        add(e.ui, "g", {{"storage-type", "group"}, {"attribute", "value"}, {"data-name", "sa-shadows"}});
    CSharedAttribute* other =
        add(e.ui, "o", {{"storage-type", "local"}, {"attribute", "value"}, {"data-name", "sa-other"}});
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getDataName(), "sa-shadows");

    CError::release(local->setValue(CString("on")));
    e.runPosted();
    EXPECT_EQ(value(local), "on");
    EXPECT_EQ(value(group), "");
    EXPECT_EQ(value(other), "");
    EXPECT_EQ(CAppData::readString(CAppData::local(), CString("sa-shadows"), CString()), "on");
    // The fallback "none" comes back because the group store has no such record, so the write went
    // to the local store alone.
    EXPECT_EQ(CAppData::readString(CAppData::group(), CString("sa-shadows"), CString("none")), "none");
}

TEST_F(SharedAttribute, WithoutAnEventContextTheInitValueStays)
{
    // Added directly under the root, with no bridge handler above it: setValue stores "changed",
    // but no event brings it back, so the value stays "d" until onValue reads the record.
    CSharedAttribute* lone =
        add(root, "sa-lone", {{"storage-type", "global"}, {"attribute", "value"}, {"def-value", "d"}});
    ASSERT_NE(lone, nullptr);
    CError::release(lone->setValue(CString("changed")));
    EXPECT_EQ(value(lone), "d");
    // Its next read (a new object, or an explicit update) sees the record.
    EXPECT_OK(lone->onValue());
    EXPECT_EQ(value(lone), "changed");
}

} // namespace
} // namespace zel
