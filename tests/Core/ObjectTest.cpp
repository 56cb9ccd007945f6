/*
 * Checks the rules an object tree keeps, from naming, ids and init stages to attributes, paths,
 * templates and events. The tests build on two trees from the fixture, `root` with a notify server
 * and `shared` for "shared::" paths and fallback templates, and grow them through `add`. Test
 * nodes write their hooks and handlers to a common trace, so a test clears it after its setup and
 * then compares the whole sequence. Calls that can fail return a `CError*`, null on success, which
 * a test reads and then releases. Tests that take the shared object away put it back themselves.
 */
#include "Core/CNotifyServer.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CTemplateRecord.h"
#include "TestObjects.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using ObjectTree = ObjectTreeTest;

// A name is a base plus an optional "#index", and the bare base stands for index 0. A free
// requested index is kept; a taken one is replaced by the highest index in use plus one, so gaps
// are not filled in the normal case.
TEST_F(ObjectTree, UniqueNamesFollowTheIndexRules)
{
    CObject* plugin = add(root, "core:object", "plugin");
    EXPECT_EQ(plugin->getFullName(), "plugin"); // no leading "." under a root
    EXPECT_EQ(root->getFullName(), "");

    // The second "x" finds index 0 taken and gets 1. "x#7" is free and stays. The last "x" follows
    // the highest index, 7, and becomes "x#8" although 2 to 6 are free.
    const char* given[] = {"x", "x", "x#7", "x"};
    const char* unique[] = {"x", "x#1", "x#7", "x#8"};
    CObject* xs[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = add(plugin, "core:object", given[i]);
        EXPECT_EQ(str(xs[i]->getName()), unique[i]);
        EXPECT_EQ(str(xs[i]->getFullName()), std::string("plugin.") + unique[i]);
    }
    // Lookup has three forms: the bare base gives the lowest index present, a trailing "#" the
    // highest, and "#n" exactly that index. An index that does not parse finds nothing here,
    // whereas in `add` it counts as a request for 0.
    EXPECT_EQ(plugin->findChild("x"), xs[0]);
    EXPECT_EQ(plugin->findChild("x#"), xs[3]);
    EXPECT_EQ(plugin->findChild("x#1"), xs[1]);
    EXPECT_EQ(plugin->findChild("x#2"), nullptr);
    EXPECT_EQ(plugin->findChild("x#abc"), nullptr);
    EXPECT_EQ(plugin->findChild("y"), nullptr);

    // Unparsable and zero indexes request index 0.
    CObject* other = add(root, "core:object", "other");
    EXPECT_EQ(add(other, "core:object", "x#0")->getName(), "x");
    // "x#abc" asks for index 0, which "x" already holds, so it moves on to 1. In the next line
    // base "y" is unused, so the same request gives plain "y".
    EXPECT_EQ(add(other, "core:object", "x#abc")->getName(), "x#1");
    EXPECT_EQ(add(other, "core:object", "y#abc")->getName(), "y");

    // Removal never renumbers; the lowest remaining index answers the base name.
    CObject::destroy(xs[0]);
    EXPECT_EQ(plugin->findChild("x"), xs[1]);
    // Child positions close up after a removal although names do not change: the object still
    // called "x#1" is now child 0.
    EXPECT_EQ(plugin->getChildCount(), 3);
    EXPECT_EQ(plugin->getChild(0), xs[1]);
    CObject::destroy(xs[1]);
    CObject::destroy(xs[2]);
    CObject::destroy(xs[3]);
    // With the last "x" gone, both the lowest and the highest lookup must come back empty instead
    // of returning a destroyed object.
    EXPECT_EQ(plugin->findChild("x"), nullptr);
    EXPECT_EQ(plugin->findChild("x#"), nullptr);
    EXPECT_EQ(plugin->getChildCount(), 0);
    // The base name is gone: a new "x" starts again at index 0.
    EXPECT_EQ(add(plugin, "core:object", "x")->getName(), "x");

    // Above the highest possible index the lowest free one is taken.
    CObject* top = add(plugin, "core:object", "x#2147483647");
    // 2147483647 is the largest 32-bit signed value, so "highest plus one" would overflow for the
    // next "x". Index 0 is held by the "x" added just before, which leaves 1 as the lowest free
    // index.
    EXPECT_EQ(top->getName(), "x#2147483647");
    EXPECT_EQ(add(plugin, "core:object", "x")->getName(), "x#1");
    EXPECT_EQ(plugin->findChild("x#"), top);
}

// Removal has to compare the object itself, not just its short name. Matching by name alone would
// unregister `kid` when `stranger` is passed in.
TEST_F(ObjectTree, RemovingAStrangerLeavesTheChildWithItsNameRegistered)
{
    CObject* a = add(root, "core:object", "a");
    CObject* b = add(root, "core:object", "b");
    CObject* kid = add(a, "core:object", "k");
    CObject* stranger = add(b, "core:object", "k"); // same short name, other parent
    a->removeChild(stranger);
    EXPECT_EQ(a->findChild("k"), kid);
    EXPECT_EQ(a->getChildCount(), 1);
}

TEST_F(ObjectTree, ObjectIdsComeFromTheTreesNotifyServer)
{
    // The root takes the first id, 0, and later objects count on in order of creation, whatever
    // their depth or class. An id is therefore unique only together with the notify server id.
    EXPECT_EQ(root->getObjectId(), 0u);
    CObject* a = add(root, "core:object", "a");
    CObject* b = add(a, "test:node", "b");
    EXPECT_EQ(a->getObjectId(), 1u);
    EXPECT_EQ(b->getObjectId(), 2u);
    EXPECT_EQ(b->getNotifyServer(), root->getNotifyServer());
    EXPECT_EQ(b->getNotifyServerId(), root->getNotifyServerId());
    EXPECT_NE(root->getNotifyServerId(), 0u);
    EXPECT_EQ(b->getRoot(), root);

    // The shared tree gives out no ids: its root and its children alike report `kNoObjectId`, so
    // ids cannot tell them apart.
    CObject* s = add(shared, "core:object", "audio");
    EXPECT_EQ(shared->getObjectId(), CObject::kNoObjectId);
    EXPECT_EQ(s->getObjectId(), CObject::kNoObjectId);
    EXPECT_EQ(s->getRoot(), shared);

    // A second tree counts from 0 again, under a server id of its own.
    CObject* root2 = CObject::createPlain();
    root2->makeRoot(new CNotifyServer());
    EXPECT_EQ(root2->getObjectId(), 0u);
    EXPECT_NE(root2->getNotifyServerId(), root->getNotifyServerId());
    // This second root was made by the test rather than the fixture, so the test destroys it.
    CObject::destroy(root2);
}

TEST_F(ObjectTree, StagesRunInOrderAndDeferredHandlersRunLastDeferredFirst)
{
    // Filled as c, a, b, yet the handlers later run as c, b, a. The set is applied in name order,
    // a, b, c, and the deferred handlers are then taken from the end.
    CAttrMap pending;
    pending.get("c").setText("3");
    pending.get("a").setText("1");
    pending.get("b").setText("2");
    pending.get("plain").setText("p"); // no handler: stored only

    CObject* node = nullptr;
    // The last argument turns template lookup off. `addChild` alone leaves the object at stage 0,
    // so the test can take each further stage by hand.
    ASSERT_OK(root->addChild(&node, "test:node", "n", false));
    EXPECT_EQ(node->getStage(), 0u);
    // The object gets the address of a local map, which must stay alive until `init` has applied
    // it.
    node->setPendingAttributes(&pending);
    ASSERT_OK(node->init());
    EXPECT_EQ(node->getStage(), 1u);
    EXPECT_EQ(node->getPendingAttributes(), nullptr); // not kept past init
    EXPECT_EQ(trace(), (std::vector<std::string>{"init:n"}));

    // Stored again before postInit: still one call, with the last content, in
    // the place of its first deferral.
    ASSERT_OK(node->setAttribute("a", "again", false));
    trace().clear();
    ASSERT_OK(node->postInit());
    EXPECT_EQ(node->getStage(), 2u);
    // "a" was deferred first and so runs last. Storing it again replaced its value but neither
    // moved it nor queued a second call.
    EXPECT_EQ(trace(), (std::vector<std::string>{"postInit:n", "set:c=3", "set:b=2", "set:a=again"}));
    ASSERT_OK(node->initChilds());
    EXPECT_EQ(node->getStage(), 3u);
    // The object stays writable because a shared object was set while `initChilds` ran.
    EXPECT_FALSE(node->isReadOnly());
    EXPECT_EQ(node->getAttrString("plain"), "p");

    // After postInit, runHandler on calls the handler inside the setter.
    trace().clear();
    ASSERT_OK(node->setAttributeInt("b", 5, true));
    EXPECT_EQ(trace(), (std::vector<std::string>{"set:b=5"}));
}

// A setter stores the value before it calls the handler, so a refused value is not rolled back.
// Each layer the error passes on its way up adds a location line.
TEST_F(ObjectTree, HandlerErrorsCarryOneLocationPerLayerAndLeaveTheValueStored)
{
    CObject* node = add(root, "test:node", "n");
    CError* err = node->setAttribute("fail", "bad", true);
    ASSERT_NE(err, nullptr);
    const auto l = errorLines(err);
    // The five lines are the message, the handler, its thunk and two from the object layer, which
    // also name the object. `rfind(text, 0) == 0` tests that a line starts with the text.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "Value bad refused.");
    EXPECT_EQ(l[1].rfind("support/TestNode( ", 0), 0u); // the handler itself
    EXPECT_EQ(l[2].rfind("support/TestNode( ", 0), 0u); // the thunk of the binding
    EXPECT_NE(l[3].find("Core/CObject( "), std::string::npos);
    EXPECT_NE(l[3].find(" ) // n"), std::string::npos);
    EXPECT_NE(l[4].find(" ) // n"), std::string::npos);
    CError::release(err);
    EXPECT_EQ(node->getAttrString("fail"), "bad");

    // A deferred failure stops postInit; handlers not yet run are dropped, and
    // stay queueable for a later deferral.
    CObject* m = nullptr;
    ASSERT_OK(root->addChild(&m, "test:node", "m", false));
    ASSERT_OK(m->setAttribute("a", "1", false));
    ASSERT_OK(m->setAttribute("fail", "x", false));
    trace().clear();
    // "fail" was deferred after "a", so it runs first and ends the run before "a" is reached. That
    // is why the trace holds only the `postInit` entry.
    err = m->postInit();
    ASSERT_NE(err, nullptr);
    CError::release(err);
    // A failing `postInit` does not advance the stage, and `init` was never called here, so it is
    // still 0.
    EXPECT_EQ(m->getStage(), 0u);
    EXPECT_EQ(trace(), (std::vector<std::string>{"postInit:m"}));
    // Dropping the queue must also clear whatever marks "a" as already queued, or this second
    // deferral would be lost and the handler never called.
    ASSERT_OK(m->setAttribute("a", "2", false));
    ASSERT_OK(m->runDeferredAttrHandlers());
    EXPECT_EQ(trace(), (std::vector<std::string>{"postInit:m", "set:a=2"}));
}

TEST_F(ObjectTree, AttributeSettersAndGetters)
{
    CObject* o = add(root, "core:object", "o");
    // Reading never creates an entry.
    EXPECT_EQ(o->getAttrInt("missing"), 0);
    EXPECT_FALSE(o->getAttrBool("missing"));
    EXPECT_EQ(o->getAttrDouble("missing"), 0.0);
    // Compares addresses, not text: a missing attribute yields the one common empty string, so the
    // returned reference stays valid without an entry being made.
    EXPECT_EQ(&o->getAttrString("missing"), &CString::empty());
    EXPECT_FALSE(o->hasAttr("missing"));

    // An empty name is ignored without an error.
    EXPECT_OK(o->setAttribute("", "x", true));
    EXPECT_FALSE(o->hasAttr(""));

    // Text is type-detected by setAttribute but copied as it is by setAttributeValue.
    ASSERT_OK(o->setAttribute("n", "5", true));
    // `setAttribute` sees that "5" is a number and stores an int. The same text stored below as
    // `kText` keeps its kind and is converted only when read as a number.
    EXPECT_EQ(o->findAttr("n")->getKind(), CAttrValue::kInt);
    CAttrValue five;
    five.text = "5";
    five.kind = CAttrValue::kText;
    five.flags = CAttrValue::kHasText;
    ASSERT_OK(o->setAttributeValue("t", five, true));
    EXPECT_EQ(o->findAttr("t")->getKind(), CAttrValue::kText);
    EXPECT_EQ(o->getAttrInt("t"), 5);

    // getAttrString hands out the value's own slot: same place, new text.
    ASSERT_OK(o->setAttributeDouble("d", 2.5, true));
    const CString& d = o->getAttrString("d");
    // Doubles are written with four decimals. Reading 2.5 as an int gives 3, so the getter rounds
    // and does not truncate.
    EXPECT_EQ(d, "2.5000");
    EXPECT_EQ(o->getAttrInt("d"), 3);
    ASSERT_OK(o->setAttributeDouble("d", -0.5, true));
    // The reference taken earlier now shows the new value. A caller that needs the old text after
    // another set must copy it first.
    EXPECT_EQ(&o->getAttrString("d"), &d);
    EXPECT_EQ(d, "-0.5000");
    // The double itself is tested for being non-zero. Truncating -0.5 to an int first would give 0
    // and so false.
    EXPECT_TRUE(o->getAttrBool("d"));

    int target = 0;
    ASSERT_OK(o->setAttributePtr("p", &target, true));
    EXPECT_EQ(o->getAttrPtr("p"), &target);
    // A pointer value has no text or number form and reads as "" and 0. In the other direction, a
    // double read as a pointer gives null.
    EXPECT_EQ(o->getAttrString("p"), "");
    EXPECT_EQ(o->getAttrInt("p"), 0);
    EXPECT_EQ(o->getAttrPtr("d"), nullptr);

    ASSERT_OK(o->setAttributeInt("z", 0, true));
    EXPECT_FALSE(o->getAttrBool("z"));
    EXPECT_EQ(o->getAttrString("z"), "0");
}

TEST_F(ObjectTree, ChildAddedHookSeesABareChildAndItsFailureKeepsTheChild)
{
    // The parent has to be a test node, since its child-added hook writes the trace and refuses a
    // child named "bad".
    CObject* parent = add(root, "test:node", "p");
    trace().clear();
    CObject* child = nullptr;
    CError* err = parent->addChild(&child, "core:object", "bad", false);
    ASSERT_NE(err, nullptr);
    const auto l = errorLines(err);
    EXPECT_EQ(l[0], "Refused bad.");
    EXPECT_NE(l.back().find("Core/CObject( "), std::string::npos);
    EXPECT_NE(l.back().find(" ) // p"), std::string::npos);
    CError::release(err);
    // At the time of the hook the child is already named and attached, but no init stage has run
    // and it holds a single attribute.
    EXPECT_EQ(trace(), (std::vector<std::string>{"added:bad stage=0 attrs=1"}));
    // An error from `addChild` does not mean that there is no child: the out pointer is set and
    // the object remains registered under its parent.
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent->findChild("bad"), child);
    EXPECT_EQ(parent->getChildCount(), 1);
    EXPECT_EQ(child->getFullName(), "p.bad");
}

TEST_F(ObjectTree, UnregisteredTagsMakePlainObjectsAndALogLine)
{
    CObject* plugin = add(root, "core:object", "plugin");
    EXPECT_TRUE(console.texts.empty()); // a registered tag logs nothing

    CObject* a = add(plugin, "foo:unknown", "a");
    EXPECT_EQ(a->getTag(), "foo:unknown");
    // `typeid` demands exactly `CObject`; a `dynamic_cast` would also accept a derived class. The
    // object still keeps the tag it was asked for.
    EXPECT_EQ(typeid(*a), typeid(CObject));
    add(plugin, "template", "t");
    add(plugin, "content", "c");
    add(root, "foo:other", "top");
    // "template" and "content" are missing from the log, so these tags make plain objects
    // silently. The "// plugin" suffix is the parent's full name and is left out under a root,
    // whose full name is empty.
    EXPECT_EQ(console.texts,
              (std::vector<std::string>{"Creating CObject 'a' (tag 'foo:unknown') // plugin",
                                        "Creating CObject 'top' (tag 'foo:other')"}));

    // A registered tag makes an object of its class with the class tables.
    CObject* n = add(plugin, "test:node", "n");
    EXPECT_NE(dynamic_cast<CTestNode*>(n), nullptr);
    EXPECT_EQ(n->getTag(), "test:node");
}

// Uninit goes from parent to child and destructors from child to parent, so an object can still
// reach its children in its uninit, and a child's parent exists for the child's whole life.
TEST_F(ObjectTree, DestroyRunsUninitFirstThenTheChildrenLastToFirst)
{
    CObject* p = add(root, "test:node", "p");
    // Builds three branches, a with a1, b with b1 and c with c1. The two levels show that each
    // branch is finished completely before the sibling to its left begins.
    for (const char* name : {"a", "b", "c"})
        add(add(p, "test:node", name), "test:node", (std::string(name) + "1").c_str());
    trace().clear();
    CObject::destroy(p);
    EXPECT_EQ(
        trace(),
        (std::vector<std::string>{"uninit:p", "uninit:c", "uninit:c1", "dtor:c1", "dtor:c", "uninit:b", "uninit:b1",
                                  "dtor:b1", "dtor:b", "uninit:a", "uninit:a1", "dtor:a1", "dtor:a", "dtor:p"}));
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(root->findChild("p"), nullptr);
    CObject::destroy(nullptr); // ignored
}

TEST_F(ObjectTree, ReadOnlyWhenInitChildsRunsWithoutASharedObject)
{
    // `add` runs `initChilds`, which is where the missing shared object makes the node read-only.
    // Setting the shared object again afterwards does not lift that state.
    CObject::setSharedObject(nullptr);
    CObject* o = add(root, "test:node", "o");
    CObject::setSharedObject(shared);
    EXPECT_TRUE(o->isReadOnly());

    // A marker address that is never dereferenced. Starting from null could not reveal a refused
    // `addChild` that writes null to the out pointer.
    CObject* child = reinterpret_cast<CObject*>(1);
    CError* err = o->addChild(&child, "core:object", "x", false);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(errorLines(err)[0], "Error adding child to read-only object.");
    EXPECT_NE(errorLines(err)[1].find(" ) // o"), std::string::npos);
    CError::release(err);
    EXPECT_EQ(child, reinterpret_cast<CObject*>(1)); // not written
    EXPECT_EQ(o->getChildCount(), 0);

    trace().clear();
    // Unlike `addChild`, the setters report success on a read-only object. They neither store the
    // value nor call a handler, so callers cannot notice the refusal from the result.
    EXPECT_OK(o->setAttribute("a", "1", true));
    CAttrMap map;
    map.get("b").setText("2");
    EXPECT_OK(o->applyAttributes(map, true));
    EXPECT_OK(o->setAttributeInt("c", 3, true));
    EXPECT_FALSE(o->hasAttr("a"));
    EXPECT_FALSE(o->hasAttr("b"));
    EXPECT_FALSE(o->hasAttr("c"));
    EXPECT_TRUE(trace().empty());
}

// One start object and path with the results of lookup and of expansion. They are kept apart
// because expansion still gives text for a path that leads to no object.
struct PathCase {
    const char* from; // full name of the start object; "" = the root, "shared" = the shared object
    const char* path;
    const char* found;    // full name of the result, nullptr = none; "<root>"/"<shared>" for roots
    const char* expanded; // expandPath's result
};

TEST_F(ObjectTree, PathsResolveAndExpand)
{
    CObject* plugin = add(root, "core:object", "plugin");
    CObject* modMain = add(plugin, "core:object", "modMain");
    CObject* io = add(modMain, "core:object", "io-params");
    add(io, "core:object", "in-routing");
    add(plugin, "core:object", "modOutput");
    add(plugin, "core:object", "knob");
    add(plugin, "core:object", "knob");
    add(root, "core:object", "a/b");
    add(root, "core:object", "b");
    CObject* audio = add(shared, "core:object", "audio");
    add(audio, "core:object", "modOutput");
    add(add(audio, "core:object", "paramcvt"), "core:object", "enum");

    // A plain path starts at the root of the start object's own tree, "." at the object, "/" at
    // that root, each "^" one level up, and "shared::" at the shared object. Empty segments are
    // skipped. Expansion appends the unresolved rest to the last object reached:
    // "plugin.nothere.sub" stays as it is, while "nothere.sub" stops at the root, whose name is
    // empty, and becomes ".nothere.sub".
    const PathCase cases[] = {
        {"plugin", "plugin.modMain.io-params.in-routing", "plugin.modMain.io-params.in-routing",
         "plugin.modMain.io-params.in-routing"},
        {"plugin.modMain", "shared::audio.modOutput", "audio.modOutput", "audio.modOutput"},
        {"plugin.modMain", "shared::audio.paramcvt.enum", "audio.paramcvt.enum", "audio.paramcvt.enum"},
        {"plugin.modMain", "shared::", "<shared>", ""},
        {"plugin.modMain", "", nullptr, ""},
        {"plugin.modMain", ".", "plugin.modMain", "plugin.modMain"},
        {"plugin.modMain", "/", "<root>", ""},
        {"plugin.modMain", "/plugin.modOutput", "plugin.modOutput", "plugin.modOutput"},
        {"plugin.modMain", "^", "plugin", "plugin"},
        {"plugin.modMain", "^^", "<root>", ""},
        {"plugin.modMain", "^modOutput", "plugin.modOutput", "plugin.modOutput"},
        {"plugin.modMain", "^.modOutput", "plugin.modOutput", "plugin.modOutput"},
        {"plugin.modMain", ".io-params", "plugin.modMain.io-params", "plugin.modMain.io-params"},
        {"plugin.modMain", "plugin", "plugin", "plugin"},
        {"plugin.modMain", "plugin..modMain", "plugin.modMain", "plugin.modMain"},
        {"plugin.modMain", "plugin.modMain.", "plugin.modMain", "plugin.modMain"},
        {"plugin.modMain", "plugin.", "plugin", "plugin"},
        {"plugin.modMain", "plugin.knob#", "plugin.knob#1", "plugin.knob#1"},
        {"plugin.modMain", "plugin.knob#1", "plugin.knob#1", "plugin.knob#1"},
        {"plugin.modMain", "plugin.knob#2", nullptr, "plugin.knob#2"},
        {"plugin.modMain", "plugin.nothere.sub", nullptr, "plugin.nothere.sub"},
        {"plugin.modMain", "nothere.sub", nullptr, ".nothere.sub"},
        {"plugin.modMain", "plugin.modMain.io-params.^", "plugin.modMain", "plugin.modMain"},
        {"plugin.modMain", "plugin.^", "<root>", ""},
        {"", "^", nullptr, ""},
        {"", "a/b", "a/b", "b"}, // "/" is a name character for lookup, a restart for expansion
        {"plugin.modMain", "plugin/modMain", nullptr, ".modMain"},
        {"shared", "audio.modOutput", "audio.modOutput", "audio.modOutput"},
        {"shared", "modOutput", nullptr, ".modOutput"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> '" + c.path + "'");
        // The root is chosen directly because an empty path finds nothing, and the shared object
        // because names in its tree are not reachable by a plain path from `root`.
        CObject* from = std::string(c.from) == "shared" ? shared : *c.from == 0 ? root : root->findObject(c.from);
        ASSERT_NE(from, nullptr);
        CObject* found = from->findObject(c.path);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else if (std::string(c.found) == "<root>") {
            EXPECT_EQ(found, root);
        } else if (std::string(c.found) == "<shared>") {
            EXPECT_EQ(found, shared);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(str(found->getFullName()), c.found);
        }
        EXPECT_EQ(str(from->expandPath(c.path)), c.expanded);
        // `getObjectFullName` follows lookup, not expansion: a path without an object gives ""
        // here even where `expandPath` returns text.
        CString full;
        from->getObjectFullName(c.path, full);
        EXPECT_EQ(str(full), found ? str(found->getFullName()) : "");
    }

    // Walking both trees: every object is found again by its own names.
    std::vector<uint32_t> ids;
    std::vector<CObject*> stack{root, shared};
    int visited = 0;
    while (!stack.empty()) {
        CObject* o = stack.back();
        stack.pop_back();
        ++visited;
        for (int32_t i = 0; i < o->getChildCount(); ++i)
            stack.push_back(o->getChild(i));
        // The two roots have no parent to be looked up in, so they are counted but not checked.
        if (o->getParent() == nullptr)
            continue;
        SCOPED_TRACE(str(o->getFullName()));
        EXPECT_EQ(o->getParent()->findChild(o->getName()), o);
        EXPECT_EQ(o->getRoot()->findObject(o->getFullName()), o);
        if (o->getFullName().findChar('/') < 0) { // "/" restarts an expansion
            EXPECT_EQ(str(o->expandPath(o->getFullName())), str(o->getFullName()));
        }
        EXPECT_TRUE(o->isBelow(o->getParent()->getFullName()));
        // Objects of the shared tree all carry `kNoObjectId` and would show up as duplicates.
        if (o->getRoot() == root)
            ids.push_back(o->getObjectId());
    }
    // Ten objects in the main tree and five in the shared one, both roots included.
    EXPECT_EQ(visited, 15);
    std::sort(ids.begin(), ids.end());
    // Sorting puts equal ids side by side, so finding no equal neighbours proves that they are all
    // different.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    // Without a shared object "shared::" finds and expands to nothing.
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(plugin->findObject("shared::"), nullptr);
    EXPECT_EQ(plugin->findObject("shared::audio"), nullptr);
    EXPECT_EQ(plugin->expandPath("shared::audio"), "");
    CObject::setSharedObject(shared);
}

// A name matches by whole segments, not as a text prefix: "ui.main" begins the text
// "ui.main-window.knob" but ends inside a segment, so it is no ancestor. The empty name stands for
// the root, and only `isAtOrBelow` accepts the object's own name.
TEST_F(ObjectTree, SubtreeTestsByName)
{
    CObject* knob = add(add(add(root, "core:object", "ui"), "core:object", "main-window"), "core:object", "knob");
    struct {
        const char* name;
        bool below, atOrBelow;
    } cases[] = {
        {"", true, true},
        {"ui", true, true},
        {"ui.main-window", true, true},
        {"ui.main", false, false},
        {"ui.main-window.knob", false, true},
        {"ui.main-window.knob.x", false, false},
        {"u", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(knob->isBelow(c.name), c.below);
        EXPECT_EQ(knob->isAtOrBelow(c.name), c.atOrBelow);
    }
}

TEST_F(ObjectTree, TemplatesSupplyTheClassOfAChild)
{
    // Makes a template in three steps: a child that holds it, a record naming the class to create,
    // and registration with the owner under the holder's name.
    auto makeHolder = [&](CObject* owner, const char* name, const char* classTag) {
        CObject* holder = add(owner, "template", name);
        auto* record = new CTemplateRecord();
        record->classTag = classTag;
        holder->setTemplateData(record);
        owner->registerTemplate(holder);
        return holder;
    };
    CObject* grand = add(root, "core:object", "grand");
    CObject* parent = add(grand, "core:object", "parent");
    makeHolder(grand, "t", "core:object");
    CObject* nearHolder = makeHolder(parent, "t", "test:node");
    makeHolder(shared, "s", "test:derived");
    makeHolder(shared, "u", "foo:unregistered");

    CObject* child = nullptr;
    // With lookup on, the tag is first taken as a template name and searched for from the parent
    // upwards, then in the shared object. The child's tag becomes the class tag of the record,
    // "test:node", not the "t" passed in.
    ASSERT_OK(parent->addChild(&child, "t", "c", true));
    EXPECT_NE(dynamic_cast<CTestNode*>(child), nullptr); // the nearer holder wins
    EXPECT_EQ(child->getTag(), "test:node");
    EXPECT_EQ(child->getTemplateOrigin(), nearHolder);

    ASSERT_OK(parent->addChild(&child, "s", "d", true)); // from the shared object
    EXPECT_NE(dynamic_cast<CTestDerived*>(child), nullptr);
    EXPECT_EQ(child->getTag(), "test:derived");

    console.texts.clear();
    ASSERT_OK(parent->addChild(&child, "u", "e", true)); // class not registered
    // The template is found but its class is not registered, so creation falls back to a plain
    // object that keeps the requested tag "u", with one log line.
    EXPECT_EQ(typeid(*child), typeid(CObject));
    EXPECT_EQ(child->getTag(), "u");
    EXPECT_EQ(console.texts.size(), 1u);

    ASSERT_OK(parent->addChild(&child, "t", "f", false)); // lookup off
    EXPECT_EQ(child->getTemplateOrigin(), nullptr);
    EXPECT_EQ(child->getTag(), "t");

    // Destroying a holder takes its name out of its parent's templates.
    CObject::destroy(nearHolder);
    EXPECT_EQ(parent->getTemplates().count(), 0u);
    // With the nearer holder unregistered, the same name now resolves one level further up.
    EXPECT_EQ(parent->findTemplateHolder("t")->getFullName(), "grand.t");
}

// An object cannot always be destroyed from where its release is requested, so `releaseBridged`
// only posts an event. The parent destroys the child when that event runs.
TEST_F(ObjectTree, ReleaseBridgedDestroysTheChildLaterOnTheParentsContext)
{
    CObject* parent = add(root, "core:object", "parent");
    CObject* child = add(parent, "test:node", "child");

    child->releaseBridged(); // no context anywhere up the chain: nothing happens
    EXPECT_EQ(parent->findChild("child"), child);

    CQueueBridge bridge;
    root->startEventContext(&bridge);
    CObject::CEventContext context;
    // The child has no context of its own; the search climbs past `parent` to the one started on
    // `root`.
    ASSERT_TRUE(child->getEventContext(context));
    EXPECT_EQ(context.object, root);
    EXPECT_EQ(context.bridge, &bridge);

    child->releaseBridged();
    EXPECT_EQ(parent->findChild("child"), child); // still alive until the event runs
    // The queue bridge only records what is posted, which lets the test look at the state between
    // request and release and then deliver the event by hand.
    ASSERT_EQ(bridge.posted.size(), 1u);
    CAttrMap& args = bridge.posted[0];
    // The event names the child by its full name instead of holding a pointer, so an event that
    // arrives after the child is gone merely finds nothing.
    EXPECT_EQ(args.get("sender").getString(), "parent.child");
    EXPECT_EQ(args.get("listener").getString(), "parent");
    EXPECT_EQ(args.get("listener-id").getInt(), int32_t(parent->getObjectId()));
    EXPECT_EQ(args.get("listener-proc").getString(), "release-child-bridged");

    trace().clear();
    ASSERT_OK(parent->runEvent(args.get("listener-proc").getString(), args));
    EXPECT_EQ(parent->findChild("child"), nullptr);
    EXPECT_EQ(trace(), (std::vector<std::string>{"uninit:child", "dtor:child"}));
    // A sender that names nothing is no error.
    ASSERT_OK(parent->runEvent("release-child-bridged", args));
}

// Handlers are found by name in the tables of the object's class. Arguments are optional on both
// sides: a handler that takes none ignores them, and one that expects them gets an empty set.
TEST_F(ObjectTree, RunEventCallsTheClassHandlerByName)
{
    CObject* n = add(root, "test:node", "n");
    trace().clear();
    ASSERT_OK(n->runEvent("ping"));
    CAttrMap args;
    args.get("x").setText("hello");
    ASSERT_OK(n->runEvent("echo", args));
    ASSERT_OK(n->runEvent("ping", args)); // arguments ignored
    ASSERT_OK(n->runEvent("echo"));       // an empty set
    EXPECT_EQ(trace(), (std::vector<std::string>{"ping:n", "echo:hello", "ping:n", "echo:"}));

    ASSERT_ERROR(n->runEvent("nope"), "Unknown event 'nope'.");

    // The thunk adds exactly one line, naming the binding.
    CError* err = n->runEvent("boom");
    const auto l = errorLines(err);
    // The four lines are the message, the handler, the thunk and the dispatch in `runEvent`.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "Boom.");
    EXPECT_EQ(l[2].rfind("support/TestNode( ", 0), 0u);
    EXPECT_EQ(l[3].rfind("Core/CObjectEvents( ", 0), 0u);
    CError::release(err);
}

} // namespace
