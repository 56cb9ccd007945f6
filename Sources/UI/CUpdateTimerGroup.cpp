/*
 * Keeps the timers of one interval in a sorted array and ticks them from a copy whenever the child
 * system timer fires. init creates that child and routes its "tick" to onSystemTimerTick. Handlers
 * may add or remove timers during a tick: snapshot_ lets removeTimer reach the copy on the stack,
 * while addTimer changes only members_.
 */
#include "UI/CUpdateTimerGroup.h"

#include "UI/CUpdateTimer.h"

#include <algorithm>

namespace zel {

CUpdateTimerGroup::CUpdateTimerGroup() = default;

CUpdateTimerGroup::~CUpdateTimerGroup() = default;

CError* CUpdateTimerGroup::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    const int32_t milliseconds = getAttrInt(CString("interval"));
    milliseconds_ = milliseconds;
    CString timerTag = getAttrString(CString("timer-tag"));
    if (timerTag.isEmpty())
        timerTag = CString(kDefaultTimerTag);
    // The seconds go in as the strongest attributes: a template's empty
    // "interval" must not hide them.
    CAttrMap args;
    // The attribute is in milliseconds but the child takes seconds: 16 becomes 0.016.
    args.get(CString("interval")).setDouble(double(milliseconds) * 0.001);
    CObject* timer = nullptr;
    if (CError* err = createChild(&timer, timerTag, CString(kSystemTimerName), false, &args, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    systemTimer_.set(this, CString(".system-timer"), CString(), nullptr, CString());
    systemTimer_.required = true;
    systemTimer_.listen(CString("tick"), CString("system-timer-tick"));
    return nullptr;
}

void CUpdateTimerGroup::setSlowed(bool slowed)
{
    if (slowed == isSlowed())
        return;
    // Stored before the timer is looked up, so the state is kept even when there is no timer to
    // adjust.
    slowed_ = slowed ? 1 : 0;
    CObject* timer = systemTimer_.resolve();
    if (timer == nullptr)
        return;
    const double own = double(milliseconds_) * 0.001;
    // Slowing never speeds a group up: a 16 ms group goes to 0.25 s, a 1000 ms group stays at 1 s.
    CError::logAndRelease(timer->setAttributeDouble(CString("interval"), slowed ? std::max(own, kSlowSeconds) : own));
}

CError* CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
    int32_t at = 0;
    // Stops at the first equal order, so a new 3 in [5, 3, 3] goes to index 1. Read from the end,
    // it ticks after the older 3s and before the 5.
    while (at < members_.count() && members_[at]->getOrder() > timer->getOrder())
        ++at;
    members_.insertAt(at, timer);
    return nullptr;
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
    const int32_t at = members_.indexOf(timer);
    if (at >= 0)
        members_.removeAt(at);
    // A tick under way works on its own copy, so the timer must leave that too, or the loop would
    // still call it.
    if (snapshot_ != nullptr) {
        const int32_t pending = snapshot_->indexOf(timer);
        if (pending >= 0)
            snapshot_->removeAt(pending);
        if (snapshot_->isEmpty())
            snapshot_ = nullptr;
    }
}

CError* CUpdateTimerGroup::onSystemTimerTick()
{
    if (members_.isEmpty())
        return nullptr;
    // While the tick runs the group stays alive: a group emptied by a
    // member's handler is destroyed later (the shared data sees `ticking_`).
    CMembers snapshot(members_);
    snapshot_ = &snapshot;
    ticking_ = 1;
    CError* failure = nullptr;
    while (!snapshot.isEmpty()) {
        CUpdateTimer* timer = snapshot[snapshot.count() - 1];
        // Taken out before its tick, so the copy holds only timers still to come, and a handler
        // may remove its own timer.
        snapshot.removeAt(snapshot.count() - 1);
        if (snapshot.isEmpty())
            snapshot_ = nullptr;
        if (CError* err = timer->tick()) {
            failure = CError::add(err, ZEL_HERE, getFullName());
            break;
        }
    }
    // After an error the copy can still hold timers, so the pointer has to be cleared before that
    // local array goes out of scope.
    snapshot_ = nullptr;
    ticking_ = 0;
    return failure;
}

} // namespace zel
