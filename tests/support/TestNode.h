/*
 * Stage overrides append a line of text and then hand over to CObject, so the trace shows the
 * order in which the framework walks a tree. Attribute and event names reach the setters and
 * handlers through the table filled in by bindClass. Refusals are built in as well: two handlers
 * and one kind of child name return a CError, which lets a test follow a failure through the
 * framework. Nodes share the trace, and nothing here empties it, so entries from earlier work stay
 * until a caller clears them.
 */
#pragma once
// "test:node": an object that records what the framework calls on it, in
// order, into one shared trace (`trace()`): its stages, children added,
// attribute setters and events. The object-model tests use it directly;
// support/RecordingTarget.h grows it into a target that records every event
// run on it.

#include "Core/CError.h"
#include "Core/CObject.h"
#include "support/ZelTest.h"

#include <string>
#include <vector>

namespace zel::test {

inline std::vector<std::string>& trace()
{
    // A static local of an inline function is one object across all translation units, so test
    // files including this header see the same list.
    static std::vector<std::string> calls;
    return calls;
}

class CTestNode : public CObject {
public:
    ~CTestNode() override { trace().push_back("dtor:" + str(getName())); }

    CError* init() override
    {
        // Recorded before the base call, so this entry precedes whatever CObject::init causes to
        // be traced.
        trace().push_back("init:" + str(getName()));
        return CObject::init();
    }
    CError* postInit() override
    {
        trace().push_back("postInit:" + str(getName()));
        return CObject::postInit();
    }
    CError* initChilds() override
    {
        trace().push_back("initChilds:" + str(getName()));
        return CObject::initChilds();
    }
    CError* onChildAdded(CObject* child) override
    {
        // Stage and attribute count are read at the moment of adding, which shows how far the
        // child had been built by then.
        trace().push_back("added:" + str(child->getName()) + " stage=" + std::to_string(child->getStage()) +
                          " attrs=" + std::to_string(child->getAttributes().count()));
        // A child named "bad1", say, is refused after its "added:" entry is written, and
        // CObject::onChildAdded is not reached.
        if (child->getName().startsWith(CString("bad")))
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_Test_onChildAdded_Bad Refused %1.",
                               child->getName());
        return CObject::onChildAdded(child);
    }
    void uninit() override
    {
        trace().push_back("uninit:" + str(getName()));
        CObject::uninit();
    }

    virtual CError* setA(CAttrValue& v) { return record("a", v); }
    virtual CError* setB(CAttrValue& v) { return record("b", v); }
    virtual CError* setC(CAttrValue& v) { return record("c", v); }
    virtual CError* setFail(CAttrValue& v)
    {
        // Leaves no "set:" entry; the refused value appears only in the error.
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_Test_setFail_Failed Value %1 refused.",
                           v.getString());
    }
    virtual CError* onPing()
    {
        trace().push_back("ping:" + str(getName()));
        return nullptr;
    }
    virtual CError* onEcho(CAttrMap& args)
    {
        trace().push_back("echo:" + str(args.get("x").getString()));
        return nullptr;
    }
    virtual CError* onBoom()
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_Test_onBoom_Failed Boom.");
    }

    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CTestNode, "a", setA);
        ZEL_BIND_ATTR(info, CTestNode, "b", setB);
        ZEL_BIND_ATTR(info, CTestNode, "c", setC);
        ZEL_BIND_ATTR(info, CTestNode, "fail", setFail);
        ZEL_BIND_EVENT(info, CTestNode, "ping", onPing);
        ZEL_BIND_EVENT_ARGS(info, CTestNode, "echo", onEcho);
        ZEL_BIND_EVENT(info, CTestNode, "boom", onBoom); // line named in the error tests
    }
    static CObject* create() { return new CTestNode(); }

protected:
    CError* record(const char* attr, CAttrValue& v)
    {
        // Setting a to 5 gives "set:a=5"; the node's name is not part of the entry.
        trace().push_back(std::string("set:") + attr + "=" + str(v.getString()));
        return nullptr;
    }
};

} // namespace zel::test
