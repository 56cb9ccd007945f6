#pragma once
// An object class for the event tests: its handlers write what they receive
// into the shared trace, and some of them act on the tree while a dispatch
// runs (raise again, unlisten another listener, fail).

#include "TestObjects.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zel::test {

class CEventProbe : public CObject {
public:
    // Set by a test: what "nest" raises and whom "drop" unlistens.
    CObject* nestSender = nullptr;
    CObject* dropTarget = nullptr;

    CError* onHear(CAttrMap& args)
    {
        trace().push_back(str(getName()) + ".hear " + describe(args));
        return nullptr;
    }
    CError* onOther(CAttrMap& args)
    {
        trace().push_back(str(getName()) + ".other " + describe(args));
        return nullptr;
    }
    CError* onPlain()
    {
        trace().push_back(str(getName()) + ".plain");
        return nullptr;
    }
    CError* onNest(CAttrMap& args)
    {
        trace().push_back(str(getName()) + ".nest " + describe(args));
        CAttrMap inner;
        inner.get("x").setText("inner");
        return nestSender->raiseEvent("inner", inner);
    }
    CError* onDrop()
    {
        trace().push_back(str(getName()) + ".drop");
        dropTarget->unlistenObject("src", "go");
        return nullptr;
    }
    CError* onFail()
    {
        trace().push_back(str(getName()) + ".fail");
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_Test_onFail_Failed Handler failed.");
    }

    // "sender/event-name x=..." plus the bridged arguments when present.
    static std::string describe(CAttrMap& args)
    {
        std::string s = str(args.get("sender").getString()) + "/" + str(args.get("event-name").getString()) +
            " x=" + str(args.get("x").getString());
        if (CAttrValue* l = args.findValue("listener"))
            s += " listener=" + str(l->getString()) + "#" + std::to_string(args.get("listener-id").getInt()) + ":" +
                str(args.get("listener-proc").getString());
        return s;
    }

    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CEventProbe, "hear", onHear);
        ZEL_BIND_EVENT_ARGS(info, CEventProbe, "other", onOther);
        ZEL_BIND_EVENT(info, CEventProbe, "plain", onPlain);
        ZEL_BIND_EVENT_ARGS(info, CEventProbe, "nest", onNest);
        ZEL_BIND_EVENT(info, CEventProbe, "drop", onDrop);
        ZEL_BIND_EVENT(info, CEventProbe, "fail", onFail);
    }
    static CObject* create() { return new CEventProbe(); }
};

// Probes named p0, p1, ... under a parent, returned in the order of a
// listener map (object identity), which is the order of delivery.
inline std::vector<CEventProbe*> addProbes(CObject* parent, int n)
{
    std::vector<CEventProbe*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<CEventProbe*>(
            addInitialised(parent, "test:probe", std::string("p").append(std::to_string(i)).c_str())));
    std::sort(out.begin(), out.end());
    return out;
}

inline const CCreatorRecord kEventProbeClass[] = {
    {"test:probe", &CEventProbe::create, &CEventProbe::bindClass},
    {"", nullptr, nullptr},
};

inline void registerEventProbe()
{
    registerTestClasses();
    registerMissingClasses(kEventProbeClass);
}

} // namespace zel::test
