// CTarget: a typed reference held by path, resolved anew at every access,
// with the owner's change event and listens.

#include "Core/CTarget.h"
#include "TestObjects.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// A target class with the handler a target runs when "view-area-update" is
// listened.
class CTestView : public CTestNode {
public:
    virtual CError* onRequestAreaUpdates()
    {
        trace().push_back("area-updates:" + str(getName()));
        return nullptr;
    }
    static void bindClass(CClassInfo& info)
    {
        CTestNode::bindClass(info);
        ZEL_BIND_EVENT(info, CTestView, "request-view-area-updates", onRequestAreaUpdates);
    }
    static CObject* create() { return new CTestView(); }
};

const CCreatorRecord kViewClass[] = {
    {"test:view", &CTestView::create, &CTestView::bindClass},
    {"", nullptr, nullptr},
};

using ViewTarget = CTarget<CTestView*>;

// root
//   ui
//     owner     (test:node: handlers "ping", "echo", "boom")
//     watcher   (test:node: runs the change event "ping")
class TargetTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        static bool registered = false;
        if (!registered) {
            registered = true;
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kViewClass));
        }
        ui = add(root, "core:object", "ui");
        owner = add(ui, "test:node", "owner");
        watcher = add(ui, "test:node", "watcher");
        trace().clear();
        console.texts.clear();
    }

    // The owner's registrations: "sender/event" each.
    std::vector<std::string> listens() const
    {
        std::vector<std::string> out;
        for (auto& sender : owner->getListenMap())
            for (auto& event : sender.value)
                out.push_back(str(sender.key) + "/" + str(event.key));
        return out;
    }
    // The handler registered for the sender and event, or null.
    CEventHandler registeredHandler(const char* sender, const char* event) const
    {
        const CObject::CListenEvents* events = owner->getListenMap().lookup(CString(sender));
        const CEventEntry* entry = events ? events->lookup(CString(event)) : nullptr;
        return entry ? entry->handler : nullptr;
    }
    CEventHandler classHandler(const char* name) const
    {
        return owner->getClassEventTable()->lookup(CString(name))->handler;
    }
    std::vector<std::string> takeTrace()
    {
        std::vector<std::string> out = trace();
        trace().clear();
        return out;
    }
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> out = console.texts;
        console.texts.clear();
        return out;
    }

    CObject* ui = nullptr;
    CObject* owner = nullptr;
    CObject* watcher = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(TargetTest, TargetNameComesFromTheLiteralOrTheOwnersOwnAttribute)
{
    CError::release(owner->setAttribute("link", "ui.watcher"));
    CError::release(ui->setAttribute("parent-link", "ui.watcher"));
    struct Case {
        const char* literal;
        const char* attr;
        const char* expected;
    };
    const Case cases[] = {
        {"ui.x", "", "ui.x"},
        {"ui.x", "link", "ui.watcher"},
        {"ui.x", "missing", ""},     // the literal is not a fallback
        {"ui.x", "parent-link", ""}, // an ancestor's attribute does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        CTarget<CObject*> target;
        target.set(owner, c.literal, "", nullptr, c.attr);
        EXPECT_EQ(str(target.getTargetName()), c.expected);
        if (*c.expected == '\0') {
            EXPECT_EQ(target.resolve(), nullptr);
        }
    }

    // Without an owner the literal serves even with an attribute name.
    CTarget<CObject*> unowned;
    unowned.set(nullptr, "ui.x", "", nullptr, "link");
    EXPECT_EQ(unowned.getTargetName(), "ui.x");
}

TEST_F(TargetTest, ChangeEventRunsOnSetAndOnEveryChangeOfTheResolvedObject)
{
    ViewTarget target;
    target.set(owner, "ui.view", "ping", watcher, "");
    // Once at set, although nothing was looked up.
    EXPECT_EQ(takeTrace(), Lines{"ping:watcher"});

    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(takeTrace(), Lines{});

    // Created later: the first access finds it and notifies.
    auto* view = static_cast<CTestView*>(add(ui, "test:view", "view"));
    trace().clear();
    EXPECT_EQ(target.resolve(), view);
    EXPECT_EQ(takeTrace(), Lines{"ping:watcher"});
    EXPECT_EQ(target.get(), view);
    EXPECT_EQ(takeTrace(), Lines{}); // the same object: no notification

    // Gone: null, and one notification.
    CObject::destroy(view);
    trace().clear();
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(takeTrace(), Lines{"ping:watcher"});

    // An object of another class at the path counts as missing.
    add(ui, "test:node", "view");
    trace().clear();
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(takeTrace(), Lines{});
    EXPECT_TRUE(takeLog().empty()); // not required: nothing logged by resolve

    // set clears the resolved object: the next resolve notifies again.
    auto* other = static_cast<CTestView*>(add(ui, "test:view", "other"));
    trace().clear();
    target.set(owner, "ui.other", "ping", nullptr, ""); // the owner is notified now
    EXPECT_EQ(target.resolve(), other);
    EXPECT_EQ(takeTrace(), (Lines{"ping:owner", "ping:owner"}));
}

TEST_F(TargetTest, PathFollowsTheOwnersAttributeBetweenSets)
{
    auto* a = static_cast<CTestView*>(add(ui, "test:view", "a"));
    auto* b = static_cast<CTestView*>(add(ui, "test:view", "b"));
    CError::release(owner->setAttribute("scrolled-view", "ui.a"));
    ViewTarget target;
    target.set(owner, "", "ping", watcher, "scrolled-view");
    EXPECT_EQ(target.resolve(), a);
    trace().clear();
    CError::release(owner->setAttribute("scrolled-view", "^.b"));
    EXPECT_EQ(target.get(), b);
    EXPECT_EQ(takeTrace(), Lines{"ping:watcher"});
}

TEST_F(TargetTest, MissingRequiredTargetAndNullUseAreLogged)
{
    ViewTarget target;
    target.set(owner, "ui.missing", "", nullptr, "");
    target.required = true;
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"Target object not found: ui.missing (attr: )", "Owner: ui.owner"}));
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(takeLog(),
              (Lines{"Target object not found: ui.missing (attr: )", "Owner: ui.owner", "NULL pointer usage detected!",
                     "Owner: ui.owner", "ObjectName: ui.missing"}));

    // Not required: only the misuse by get is logged.
    target.set(owner, "", "", nullptr, "shared-attribute");
    EXPECT_EQ(target.resolve(), nullptr);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"NULL pointer usage detected!", "Owner: ui.owner", "ObjectName: "}));
}

TEST_F(TargetTest, TargetWithoutOwnerResolvesToNull)
{
    ViewTarget never;
    EXPECT_EQ(never.get(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"NULL pointer usage detected!", "ObjectName: "}));

    ViewTarget unowned;
    unowned.set(nullptr, "ui.gone", "", nullptr, "");
    unowned.required = true;
    EXPECT_EQ(unowned.resolve(), nullptr);
    EXPECT_EQ(takeLog(), Lines{"Target object not found: ui.gone (attr: )"});
    EXPECT_EQ(unowned.get(), nullptr);
    EXPECT_EQ(
        takeLog(),
        (Lines{"Target object not found: ui.gone (attr: )", "NULL pointer usage detected!", "ObjectName: ui.gone"}));
}

TEST_F(TargetTest, LongNamesAreCutToOneLogBuffer)
{
    const std::string longName(2000, 'x');
    ViewTarget target;
    target.set(owner, longName.c_str(), "", nullptr, "");
    EXPECT_EQ(target.get(), nullptr);
    Lines log = takeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].size(), 1023u);
    EXPECT_EQ(log[2], ("ObjectName: " + longName).substr(0, 1023));
}

TEST_F(TargetTest, FailingChangeEventIsLoggedAndDropped)
{
    auto* view = static_cast<CTestView*>(add(ui, "test:view", "view"));
    for (const char* event : {"nosuch", "boom"}) {
        SCOPED_TRACE(event);
        ViewTarget target;
        target.set(owner, "ui.view", event, nullptr, "");
        EXPECT_EQ(target.resolve(), view);
        Lines log = takeLog();
        ASSERT_EQ(log.size() % 2, 0u); // two runs, each a message and its location lines
        ASSERT_FALSE(log.empty());
        if (std::string(event) == "nosuch")
            EXPECT_EQ(log[0], "Unknown event 'nosuch'.");
        else
            EXPECT_EQ(log[0], "Boom.");
    }
}

TEST_F(TargetTest, ListensMoveWithTheTargetPath)
{
    ViewTarget target;
    // Before the first set (no owner, no path): kept only.
    target.listen("changed", "ping");
    EXPECT_EQ(listens(), Lines{});

    target.set(owner, ".child", "", nullptr, ""); // relative to the owner; need not exist
    EXPECT_EQ(target.getFullName(), "ui.owner.child");
    EXPECT_EQ(listens(), Lines{"ui.owner.child/changed"});
    target.listen("closed", "echo");
    EXPECT_EQ(listens(), (Lines{"ui.owner.child/changed", "ui.owner.child/closed"}));

    target.set(owner, "ui.view", "", nullptr, "");
    EXPECT_EQ(listens(), (Lines{"ui.view/changed", "ui.view/closed"}));

    // An empty path removes the old listens and adds none.
    target.set(owner, "", "", nullptr, "");
    EXPECT_EQ(listens(), Lines{});
    target.set(owner, "ui.view", "", nullptr, "");
    EXPECT_EQ(listens(), (Lines{"ui.view/changed", "ui.view/closed"}));
    target.reset();
    EXPECT_EQ(listens(), Lines{});
    EXPECT_TRUE(target.getListenedEvents().isEmpty());
    EXPECT_EQ(target.getOwner(), nullptr);
}

TEST_F(TargetTest, ListenedEventsReachTheOwnerFromWhicheverObjectHasThePath)
{
    CQueueBridge bridge;
    root->startEventContext(&bridge); // delivery on this thread, at once
    ViewTarget target;
    target.set(owner, "ui.a", "", nullptr, "");
    target.listen("changed", "ping");
    auto raise = [this](const char* name) {
        CObject* sender = ui->findChild(CString(name));
        ASSERT_NE(sender, nullptr);
        CError::logAndRelease(sender->raiseEvent("changed"));
    };

    // Created after the listen was made.
    add(ui, "test:view", "a");
    add(ui, "test:view", "b");
    trace().clear();
    raise("a");
    raise("b");
    EXPECT_EQ(takeTrace(), Lines{"ping:owner"});

    target.set(owner, "ui.b", "", nullptr, "");
    raise("a");
    raise("b");
    EXPECT_EQ(takeTrace(), Lines{"ping:owner"});
    EXPECT_TRUE(bridge.posted.empty());
}

TEST_F(TargetTest, SecondListenOfAnEventTakesEffectAtTheNextSet)
{
    ViewTarget target;
    target.set(owner, "ui.view", "", nullptr, "");
    target.listen("changed", "ping");
    target.listen("changed", "echo");
    EXPECT_EQ(*target.getListenedEvents().lookup(CString("changed")), "echo");
    EXPECT_EQ(registeredHandler("ui.view", "changed"), classHandler("ping"));
    target.set(owner, "ui.view", "", nullptr, "");
    EXPECT_EQ(registeredHandler("ui.view", "changed"), nullptr); // echo takes arguments
    const CObject::CListenEvents* events = owner->getListenMap().lookup(CString("ui.view"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->lookup(CString("changed"))->handlerArgs,
              owner->getClassEventTable()->lookup(CString("echo"))->handlerArgs);
}

TEST_F(TargetTest, UnknownHandlerIsLoggedByTheOwnerAndStaysKept)
{
    ViewTarget target;
    target.set(owner, "ui.view", "", nullptr, "");
    target.listen("changed", "no-handler");
    EXPECT_EQ(listens(), Lines{});
    EXPECT_EQ(takeLog(), Lines{"Event handler 'no-handler' not found in listenObject(). // ui.owner"});
    EXPECT_NE(target.getListenedEvents().lookup(CString("changed")), nullptr);
}

TEST_F(TargetTest, DestroyingTheTargetRemovesTheOwnersListens)
{
    {
        ViewTarget target;
        target.set(owner, "ui.view", "", nullptr, "");
        target.listen("changed", "ping");
        EXPECT_EQ(listens(), Lines{"ui.view/changed"});
    }
    EXPECT_EQ(listens(), Lines{});
}

TEST_F(TargetTest, CopyHoldsTheEntriesButNoRegistrations)
{
    auto* view = static_cast<CTestView*>(add(ui, "test:view", "view"));
    ViewTarget target;
    target.set(owner, "ui.view", "ping", watcher, "");
    target.required = true;
    target.listen("changed", "ping");
    ASSERT_EQ(target.resolve(), view);
    trace().clear();
    {
        ViewTarget copy(target);
        EXPECT_EQ(copy.getOwner(), owner);
        EXPECT_TRUE(copy.required);
        EXPECT_EQ(copy.getFullName(), "");
        EXPECT_EQ(copy.getListenedEvents().count(), 1);
        EXPECT_EQ(copy.resolve(), view); // the current object came along: no notification
        EXPECT_EQ(takeTrace(), Lines{});
    }
    EXPECT_EQ(listens(), Lines{"ui.view/changed"});

    // A copy's first set removes nothing of the source's registrations.
    ViewTarget moved(target);
    moved.set(owner, "ui.elsewhere", "", nullptr, "");
    EXPECT_EQ(listens(), (Lines{"ui.elsewhere/changed", "ui.view/changed"}));
}

TEST_F(TargetTest, ViewAreaUpdateListenAsksEachNewTargetForUpdates)
{
    auto* a = static_cast<CTestView*>(add(ui, "test:view", "a"));
    add(ui, "test:view", "b");
    CError::release(owner->setAttribute("path", "ui.a"));
    ViewTarget target;
    target.set(owner, "", "ping", watcher, "path");
    target.listen("view-area-update", "ping");
    trace().clear();
    EXPECT_EQ(target.resolve(), a);
    EXPECT_EQ(takeTrace(), (Lines{"ping:watcher", "area-updates:a"}));
    EXPECT_EQ(target.resolve(), a);
    EXPECT_EQ(takeTrace(), Lines{});
    CError::release(owner->setAttribute("path", "ui.b"));
    target.resolve();
    EXPECT_EQ(takeTrace(), (Lines{"ping:watcher", "area-updates:b"}));
    // To nothing: the change event only.
    CError::release(owner->setAttribute("path", "ui.none"));
    target.resolve();
    EXPECT_EQ(takeTrace(), Lines{"ping:watcher"});
}

// The listens are removed from the name under which they were registered,
// even when the same path now names another object.
TEST_F(TargetTest, SetRemovesListensWhereTheyWereRegistered)
{
    add(ui, "test:view", "item");
    ViewTarget target;
    target.listen("changed", "ping");
    target.set(owner, "ui.item#", "", nullptr, ""); // the highest "item"
    EXPECT_EQ(listens(), Lines{"ui.item/changed"});
    add(ui, "test:view", "item"); // "item#1" is now the highest
    target.set(owner, "ui.other", "", nullptr, "");
    EXPECT_EQ(listens(), Lines{"ui.other/changed"});

    // A listen after the owner's attribute moved the path registers under
    // the new name; set and reset remove both.
    CError::release(owner->setAttribute("path", "ui.a"));
    target.set(owner, "", "", nullptr, "path");
    CError::release(owner->setAttribute("path", "ui.b"));
    target.listen("closed", "echo");
    EXPECT_EQ(listens(), (Lines{"ui.a/changed", "ui.b/closed"}));
    target.reset();
    EXPECT_EQ(listens(), Lines{});
}

TEST_F(TargetTest, SetWithAnotherOwnerRemovesThePreviousOwnersListens)
{
    ViewTarget target;
    target.set(owner, "ui.view", "", nullptr, "");
    target.listen("changed", "ping");
    target.set(watcher, "ui.view", "", nullptr, "");
    EXPECT_EQ(listens(), Lines{});
    EXPECT_NE(watcher->getListenMap().lookup(CString("ui.view")), nullptr);
}

} // namespace
