#pragma once
// "test:tick-owner": an object with an update timer child "timer" whose
// "tick" it hears. Each tick appends the owner's name to a shared trace and
// then runs the owner's action, whose error the tick returns.

#include "Core/CObject.h"
#include "UI/CUpdateTimer.h"
#include "support/ClassRegistration.h"
#include "support/ZelTest.h"

#include <functional>
#include <string>
#include <vector>

namespace zel::test {

class CTickOwner : public CObject {
public:
    std::vector<std::string>* trace = nullptr;
    std::function<CError*()> action;
    CUpdateTimer* timer = nullptr;

    CError* onTimerTick()
    {
        if (trace != nullptr)
            trace->push_back(getName().toStdString());
        return action ? action() : nullptr;
    }

    static CObject* create() { return new CTickOwner(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CTickOwner, "timer-tick", onTimerTick);
    }
};

inline const CCreatorRecord kTickOwnerClass[] = {
    {"test:tick-owner", &CTickOwner::create, &CTickOwner::bindClass},
    {"", nullptr, nullptr},
};

// An owner `name` under `parent` whose timer, made from the template
// "ui:update-timer", gets `rate` ("fps" or "interval") and "order-asc".
inline CTickOwner* addTickOwner(CObject* parent, const char* name, std::vector<std::string>* trace,
                                const char* rateAttr, const char* rate, int order = 0)
{
    registerMissingClasses(kTickOwnerClass);
    CObject* made = nullptr;
    EXPECT_OK(parent->createChild(&made, CString("test:tick-owner"), CString(name), false, nullptr, nullptr));
    auto* owner = dynamic_cast<CTickOwner*>(made);
    if (owner == nullptr)
        return nullptr;
    owner->trace = trace;
    CAttrMap pending;
    pending.get(rateAttr).setText(rate);
    pending.get("order-asc").setInt(order);
    CObject* timer = nullptr;
    EXPECT_OK(owner->createChild(&timer, CString(CUpdateTimer::kTag), CString("timer"), true, &pending, nullptr));
    owner->timer = dynamic_cast<CUpdateTimer*>(timer);
    if (owner->timer != nullptr)
        owner->listenObject(owner->timer->getFullName(), CString(CUpdateTimer::kTickEvent), CString("timer-tick"));
    return owner;
}

} // namespace zel::test
