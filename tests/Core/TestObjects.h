#pragma once
// Object classes for the object-model tests: they record what the framework
// calls on them, in order, into one shared trace.

#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/TestNode.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zel::test {

// Declares "a" again: its tags get this setter, the base class's tags keep theirs.
class CTestDerived : public CTestNode {
public:
    virtual CError* setDerivedA(CAttrValue& v) { return record("derived-a", v); }

    static void bindClass(CClassInfo& info)
    {
        CTestNode::bindClass(info);
        ZEL_BIND_ATTR(info, CTestDerived, "a", setDerivedA);
    }
    static CObject* create() { return new CTestDerived(); }
};

inline const CCreatorRecord kTestClasses[] = {
    {"test:derived", &CTestDerived::create, &CTestDerived::bindClass},
    {"test:node", &CTestNode::create, &CTestNode::bindClass},
    {"", nullptr, nullptr},
};

// The plain object's tag, in a table of its own: another suite of this
// executable may have registered it already.
inline const CCreatorRecord kPlainObjectClass[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// Registers the test classes once per process (the registry never forgets).
inline void registerTestClasses()
{
    static bool done = false;
    if (!done) {
        done = true;
        CError::release(CClassRegistry::instance().registerCreators(kPlainObjectClass));
        CError::logAndRelease(CClassRegistry::instance().registerCreators(kTestClasses));
    }
}

// addChild and the three stages, as the creators of objects run them.
inline CError* createInitialised(CObject* parent, CObject** child, const char* tag, const char* name,
                                 CAttrMap* pending = nullptr)
{
    if (CError* err = parent->addChild(child, CString(tag), CString(name), false))
        return err;
    (*child)->setPendingAttributes(pending);
    if (CError* err = (*child)->init())
        return err;
    if (CError* err = (*child)->postInit())
        return err;
    return (*child)->initChilds();
}

// createInitialised that expects success (a failure is reported and the
// child, possibly null, returned anyway).
inline CObject* addInitialised(CObject* parent, const char* tag, const char* name, CAttrMap* pending = nullptr)
{
    CObject* child = nullptr;
    CError* err = createInitialised(parent, &child, tag, name, pending);
    EXPECT_EQ(err, nullptr) << CError::getText(err).toStdString();
    CError::release(err);
    return child;
}

// A bridge that keeps what it is given, to be run later by the test.
class CQueueBridge : public CObjectEventBridge {
public:
    std::vector<CAttrMap> posted;
    CError* post(CAttrMap& args) override
    {
        posted.push_back(args);
        return nullptr;
    }
};

// A shared object is published (as after start-up) and one instance root
// with a notify server stands ready; the debug log is captured.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestClasses();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        trace().clear();
    }
    void TearDown() override
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    CObject* add(CObject* parent, const char* tag, const char* name, CAttrMap* pending = nullptr)
    {
        return addInitialised(parent, tag, name, pending);
    }

    LogCapture console;
    CObject* shared = nullptr;
    CObject* root = nullptr;
};

} // namespace zel::test
