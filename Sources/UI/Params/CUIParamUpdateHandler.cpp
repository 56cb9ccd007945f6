/*
 * Routes a UI parameter's notifications to the object that owns it, either straight to the virtual
 * operations or through a table of registrations keyed by id. In id mode registerUIParam fills the
 * table, performRegisterUIParam attaches a parameter to its entry by full name, and forgetUIParam
 * clears the pointer again. A match, an activation, a deactivation and a value change each run
 * checkUIParamActivity, which refreshes active_ and the view's disabled state; handleUIParam then
 * lets that flag decide whether the update goes on.
 */
#include "UI/Params/CUIParamUpdateHandler.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamOwnerView.h"

namespace zel {

CUIParamUpdateHandler::CUIParamUpdateHandler() = default;

void CUIParamUpdateHandler::onUIParamRegistered(CUIParam*)
{
}
void CUIParamUpdateHandler::onUIParamActivated(CUIParam*)
{
}
void CUIParamUpdateHandler::onUIParamDeactivated(CUIParam*)
{
}

CError* CUIParamUpdateHandler::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    return nullptr;
}

CError* CUIParamUpdateHandler::onUIParamUpdateById(const CUIParamUpdate&)
{
    return nullptr;
}

CError* CUIParamUpdateHandler::onUIParamActivityChanged(bool)
{
    return nullptr;
}

int32_t CUIParamUpdateHandler::registerUIParam(const CString& path, bool countsForActivity)
{
    idMode_ = true;
    const int32_t id = nextId_++;
    // The entry starts without a parameter, and active_ is not recomputed here; it follows at the
    // next check.
    CRegistration& registration = registrations_[id];
    registration.countsForActivity = countsForActivity;
    registration.path = path;
    return id;
}

CUIParam* CUIParamUpdateHandler::getRegisteredUIParam(int32_t id) const
{
    // Null covers two cases: an id that was never handed out, and a registration that is unmatched
    // or whose parameter was forgotten.
    const CRegistration* registration = registrations_.lookup(id);
    return registration != nullptr ? registration->param : nullptr;
}

CError* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* param)
{
    if (!idMode_) {
        onUIParamRegistered(param);
        return nullptr;
    }
    const CObject* self = dynamic_cast<const CObject*>(this);
    if (self == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString(),
                           "@zelstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    const CString& fullName = param->getFullName();
    // If two registrations expand to the same full name, the first takes the parameter and the
    // second stays empty; when the second counts, it holds the handler inactive unless absence is
    // tolerated.
    for (auto& node : registrations_) {
        if (self->expandPath(node.value.path) != fullName)
            continue;
        node.value.param = param;
        if (CError* error = checkUIParamActivity())
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    // No registration names it: the handler does not hold the parameter.
    return nullptr;
}

void CUIParamUpdateHandler::forgetUIParam(CUIParam* param)
{
    // The registrations themselves stay, so a later parameter of the same full name can be matched
    // again. active_ keeps its last value until the next check.
    for (auto& node : registrations_)
        if (node.value.param == param)
            node.value.param = nullptr;
}

CError* CUIParamUpdateHandler::activateUIParam(CUIParam* param)
{
    if (!idMode_) {
        onUIParamActivated(param);
        return nullptr;
    }
    if (CError* error = checkUIParamActivity())
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CUIParamUpdateHandler::deactivateUIParam(CUIParam* param)
{
    if (!idMode_) {
        onUIParamDeactivated(param);
        return nullptr;
    }
    if (CError* error = checkUIParamActivity())
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

bool CUIParamUpdateHandler::allCountingActive() const
{
    for (const auto& node : registrations_) {
        const CRegistration& r = node.value;
        if (!r.countsForActivity)
            continue;
        if (r.param == nullptr) {
            if (!tolerateAbsent_)
                return false;
        } else if (!r.param->isActive()) {
            return false;
        }
    }
    // Also reached when no registration counts, so such a handler turns active at its first check.
    return true;
}

bool CUIParamUpdateHandler::computeDisabled(bool startDisabled) const
{
    // Nothing here clears a disabled start.
    if (startDisabled)
        return true;
    // This can differ from the active flag: with disableWhenAbsent_ and tolerateAbsent_ both
    // false, an absent counting parameter makes the handler inactive but leaves the view enabled.
    for (const auto& node : registrations_) {
        const CRegistration& r = node.value;
        if (!r.countsForActivity)
            continue;
        if (r.param == nullptr) {
            if (tolerateAbsent_)
                continue;
            if (disableWhenAbsent_)
                return true;
        } else if (disableWhenInactive_ && !r.param->isActive()) {
            return true;
        }
    }
    return false;
}

CError* CUIParamUpdateHandler::checkUIParamActivity()
{
    // A parameter's activity check can tell the handler of a change and so
    // run this check within itself: the flag is compared after the walk, so
    // that a change is told once.
    const bool active = allCountingActive();
    if (disableWhenAbsent_ || disableWhenInactive_) {
        if (auto* view = dynamic_cast<CUIParamOwnerView*>(this)) {
            const bool disabled = computeDisabled(view->isDisabledBySetting());
            // A failure here returns before active_ is written, so the next check still sees the
            // change and can report it.
            if (CError* error = view->setDisabled(disabled))
                return CError::add(error, ZEL_HERE);
        }
    }
    const bool wasActive = active_;
    // Stored before the owner is told, so a check started from inside onUIParamActivityChanged
    // compares against the new value and does not report it again.
    active_ = active;
    if (active_ != wasActive)
        if (CError* error = onUIParamActivityChanged(active_))
            return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CUIParamUpdateHandler::handleUIParam(CUIParam* param, int32_t elementOffset, int32_t elementCount)
{
    if (!idMode_) {
        if (CError* error = onUIParamUpdate(param, elementOffset, elementCount))
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    // Rechecking first means the owner hears onUIParamActivityChanged(true) before the first
    // update that the flag lets through.
    if (CError* error = checkUIParamActivity())
        return CError::add(error, ZEL_HERE);
    // No update while a counting parameter is absent or inactive.
    if (!active_)
        return nullptr;
    for (const auto& node : registrations_) {
        if (node.value.param != param)
            continue;
        const CUIParamUpdate update{elementOffset, elementCount, param, node.key};
        if (CError* error = onUIParamUpdateById(update))
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    return nullptr;
}

} // namespace zel
