/*
 * Registers tables of creator records with the process-wide class registry and checks what
 * lookups, counts and created objects show afterwards. A record joins a tag, a creator function
 * and a binding function that fills the tag's class information with attribute setters and event
 * entries. Registration comes first, then findCreator() or addChild() reaches the class by its
 * tag. Since the registry keeps what earlier tests added, counts are compared as differences, not
 * as absolute numbers.
 */
#include "Core/CNotifyServer.h"
#include "TestObjects.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// The registry is process-wide and never forgets, so every test uses tags of
// its own.

class CFirstKind : public CObject {
public:
    static CObject* create() { return new CFirstKind(); }
};
class CSecondKind : public CObject {
public:
    static CObject* create() { return new CSecondKind(); }
};

const CCreatorRecord kFirstTable[] = {
    {"reg:a1", &CFirstKind::create, &CObject::bindClass},
    {"reg:dup", &CFirstKind::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};
// The repeated tag sits in the middle on purpose: the record before it shows what a failed call
// keeps, the one after it shows where the call stops.
const CCreatorRecord kSecondTable[] = {
    {"reg:b1", &CSecondKind::create, &CObject::bindClass},
    {"reg:dup", &CSecondKind::create, &CObject::bindClass},
    {"reg:zz", &CSecondKind::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

TEST(ClassRegistry, DuplicateTagStopsItsTableAndKeepsTheFirstRegistration)
{
    CClassRegistry& registry = CClassRegistry::instance();
    ASSERT_OK(registry.registerCreators(kFirstTable));
    // Taken after the first table is in, so the differences below come from the second table
    // alone.
    const int32_t infosBefore = registry.classInfoCount();
    const int32_t creatorsBefore = registry.creatorCount();

    CError* err = registry.registerCreators(kSecondTable);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->lines.count(), 3);
    EXPECT_EQ(err->lines[0], "Creator for 'reg:dup' has already been registered.");
    EXPECT_EQ(err->lines[1].toStdString().rfind("Core/CObject( ", 0), 0u);
    EXPECT_EQ(err->lines[1].toStdString().back(), ')'); // no detail
    EXPECT_EQ(err->lines[2].toStdString().rfind("Core/CClassRegistry( ", 0), 0u);
    CError::release(err);

    // "reg:b1" went in, "reg:zz" after the failing record did not; the failing
    // record's class information stays in the list, serving no tag.
    EXPECT_NE(registry.findCreator("reg:b1"), nullptr);
    EXPECT_EQ(registry.findCreator("reg:zz"), nullptr);
    // Two records of the second table were reached. "reg:b1" added a creator and its class
    // information, while "reg:dup" got as far as its class information before the tag was refused:
    // creators grow by 1, class information by 2.
    EXPECT_EQ(registry.creatorCount(), creatorsBefore + 1);
    EXPECT_EQ(registry.classInfoCount(), infosBefore + 2);

    // The first table's class serves every later lookup.
    CObject* root = CObject::createPlain();
    root->makeRoot(nullptr);
    CObject* child = nullptr;
    ASSERT_OK(root->addChild(&child, "reg:dup", "d", false));
    EXPECT_EQ(typeid(*child), typeid(CFirstKind));
    CObject::destroy(root);
}

TEST(ClassRegistry, EmptyTableRegistersNothing)
{
    // A null creator ends a table even when the record has a tag and a binding function, so
    // "reg:never" is the end mark here and not an entry.
    const CCreatorRecord empty[] = {{"reg:never", nullptr, &CObject::bindClass}};
    CClassRegistry& registry = CClassRegistry::instance();
    const int32_t infos = registry.classInfoCount();
    EXPECT_OK(registry.registerCreators(empty));
    EXPECT_EQ(registry.findCreator("reg:never"), nullptr);
    EXPECT_EQ(registry.classInfoCount(), infos);
}

TEST(ClassRegistry, EveryTagHasItsOwnClassInformation)
{
    const CCreatorRecord plain[] = {
        {"reg:p1", &CObject::createPlain, &CObject::bindClass},
        {"reg:p2", &CObject::createPlain, &CObject::bindClass},
        {"reg:p3", &CObject::createPlain, &CObject::bindClass},
        {"reg:p4", &CObject::createPlain, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    CClassRegistry& registry = CClassRegistry::instance();
    ASSERT_OK(registry.registerCreators(plain));
    // The base class information joins the four tags, so the loops below compare five pointers in
    // ten pairs, and it must meet the same expectations as the others.
    std::vector<const CClassInfo*> infos{&registry.baseClassInfo()};
    for (const char* tag : {"reg:p1", "reg:p2", "reg:p3", "reg:p4"}) {
        const CCreator* c = registry.findCreator(tag);
        ASSERT_NE(c, nullptr);
        infos.push_back(c->info);
    }
    for (size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(i);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(infos[i], infos[j]);
        EXPECT_EQ(infos[i]->attrs.count(), 0u);
        ASSERT_EQ(infos[i]->events.count(), 1u);
        const CEventEntry* e = infos[i]->events.lookup("release-child-bridged");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->withArgs, 1u);
        EXPECT_EQ(e->handler, nullptr);
        EXPECT_NE(e->handlerArgs, nullptr);
    }
}

TEST(ClassRegistry, DerivedBindingReplacesTheBaseSetterForItsOwnTags)
{
    registerTestClasses();
    const CClassInfo* node = CClassRegistry::instance().findCreator("test:node")->info;
    const CClassInfo* derived = CClassRegistry::instance().findCreator("test:derived")->info;
    // The setters are compared by value, since each class has its own table entry for the name.
    // "a" is rebound by the derived class; "b" is inherited and must stay the same setter.
    EXPECT_NE(*node->attrs.lookup("a"), *derived->attrs.lookup("a"));
    EXPECT_EQ(*node->attrs.lookup("b"), *derived->attrs.lookup("b"));
    EXPECT_NE(derived->events.lookup("release-child-bridged"), nullptr);

    CObject* shared = CObject::createPlain();
    shared->makeRoot(nullptr);
    CObject::setSharedObject(shared);
    // Cleared after the shared object is set up, so the trace holds just the steps of the two
    // objects created below.
    trace().clear();
    for (const char* tag : {"test:node", "test:derived"}) {
        CObject* o = nullptr;
        ASSERT_OK(createInitialised(shared, &o, tag, "o"));
        ASSERT_OK(o->setAttribute("a", "1", true));
        ASSERT_OK(o->setAttribute("b", "2", true));
    }
    // Both objects ask for the name "o" under the same parent, so the second is traced as "o#1".
    // Its "a" goes through the derived setter, its "b" through the one bound for test:node.
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"init:o", "postInit:o", "initChilds:o", "set:a=1", "set:b=2", "init:o#1",
                                        "postInit:o#1", "initChilds:o#1", "set:derived-a=1", "set:b=2"}));
    // Unset before the object is destroyed, or the shared pointer would outlive its target.
    CObject::setSharedObject(nullptr);
    CObject::destroy(shared);
}

} // namespace
