/*
 * Carries out the reaction that product data attaches to a view's event. init registers the
 * command with its parent view under the event name, and detachFromParent takes it off under that
 * same name. In between, run checks the conditions, sends events, changes states and finally
 * changes attributes. An action may destroy the view or this command, so the guard is tested
 * between actions before either is used again. A null CError means no error, which includes a run
 * that was skipped or cut short.
 */
#include "UI/Views/CViewCommand.h"

#include "Core/CLog.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "UI/Views/CView.h"

#include <cstdio>

namespace zel {

namespace {

// Runs of blanks yield no empty names, and earlier contents of the output list are dropped.
void splitCommandNames(const CString& text, CStringArray& out)
{
    text.split(' ', out, /*skipEmpty=*/true, /*clear=*/true);
}

// "Target not found: '<path>' (command <event>)", then " // <view>" when
// the view has a full name.
void logMissingTarget(const CString& path, const CString& event, const CString& viewName)
{
    char line[1024];
    std::snprintf(line, sizeof line, "Target not found: '%s' (command %s)", path.narrowCopy().c_str(),
                  event.narrowCopy().c_str());
    if (viewName.isEmpty()) {
        logMessage(line);
        return;
    }
    // The first line holds at most 1023 characters, so with the four of the separator at least 252
    // remain for the view name. snprintf cuts off longer text and still terminates it.
    char named[1280];
    std::snprintf(named, sizeof named, "%s // %s", line, viewName.narrowCopy().c_str());
    logMessage(named);
}

} // namespace

CError* CViewCommand::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    view_ = dynamic_cast<CView*>(getParent());
    if (view_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    // Kept as a member because removal needs the name used for joining, whatever the attribute
    // says by then.
    event_ = text("on-event");
    if (CError* err = view_->addViewCommand(event_, this))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CViewCommand::detachFromParent()
{
    if (view_ != nullptr) {
        // A list keyed by a later "on-event" would keep a command that is
        // gone.
        view_->removeViewCommand(event_, this);
        // Makes a second detach skip the removal.
        view_ = nullptr;
    }
    CObject::detachFromParent();
}

CString CViewCommand::text(const char* attr)
{
    return getAttrString(CString(attr));
}

CError* CViewCommand::run(CViewBaseState& view, CAttrMap* args, const CRunGuard& guard)
{
    // An unmet condition is not an error. The conditions are tested once, so states changed by
    // this run do not stop its later actions.
    if (!conditionsHold(view))
        return nullptr;
    // The error is wrapped without the command's name, since the command may no longer exist after
    // the event.
    if (CError* err = runEventOnTargets(view, args, guard))
        return CError::add(err, ZEL_HERE);
    if (!guard.isIntact())
        return nullptr;
    if (CError* err = changeStates(view, guard))
        return CError::add(err, ZEL_HERE);
    if (!guard.isIntact())
        return nullptr;
    if (CError* err = changeAttributes(view, guard))
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

bool CViewCommand::conditionsHold(CViewBaseState& view)
{
    const CViewBaseState::CStateData* data = view.getStateData();
    // A morph blocks only commands that have a condition; one with neither attribute runs during a
    // morph too. With both attributes given, both must hold.
    const bool morphing = data != nullptr && (data->isLookMorphing || data->isAttrMorphing);
    const CString& whenSet = getAttrString(CString("condition-state-set"));
    if (!whenSet.isEmpty() && (morphing || !view.isStateSet(whenSet)))
        return false;
    const CString& whenUnset = getAttrString(CString("condition-state-unset"));
    if (!whenUnset.isEmpty() && (morphing || view.isStateSet(whenUnset)))
        return false;
    return true;
}

CError* CViewCommand::runEventOnTargets(CViewBaseState& view, CAttrMap* args, const CRunGuard& guard)
{
    const CString event = text("run-event");
    if (event.isEmpty())
        return nullptr;
    CStringArray targets;
    splitCommandNames(getAttrString(CString("run-event-target")), targets);
    // Read before the loop, so every target is treated alike even if an event changes the
    // attribute.
    const bool bridged = getAttrBool(CString("is-run-event-bridged"));
    for (const CString& path : targets) {
        // Looked up only when its turn comes, so the path is resolved against the objects as
        // earlier events left them.
        CObject* target = view.findObject(path);
        // Each target gets a map of its own, so nothing one target does to its parameters reaches
        // the next.
        CAttrMap params;
        // Built before the target is tested, so a wrong child in the parameter object is reported
        // as an error even when the target is missing.
        if (CError* err = buildParams(params, args))
            return CError::add(err, ZEL_HERE);
        if (target == nullptr) {
            logMissingTarget(path, event, view.getFullName());
            continue;
        }
        if (bridged) {
            target->postBridgedEvent(view.getFullName(), event, params);
            continue;
        }
        if (CError* err = target->runEvent(event, params))
            return CError::add(err, ZEL_HERE);
        if (!guard.isIntact())
            return nullptr;
    }
    return nullptr;
}

CError* CViewCommand::buildParams(CAttrMap& params, CAttrMap* args)
{
    const CString& holderPath = getAttrString(CString("run-event-params"));
    // This path starts from the command, while the target paths start from the view.
    if (CObject* holder = findObject(holderPath)) {
        for (CObject* child : holder->getChildren()) {
            if (child->getTag() != kParamDataTag)
                return CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected "
                                   "<param>.",
                                   child->getTag());
            params.get(child->getAttrString(CString("attr"))).setText(child->getAttrString(CString("value")));
        }
        const CString& popupTag = holder->getAttrString(CString("popup-tag"));
        if (!popupTag.isEmpty())
            params.get("popup-tag").setText(popupTag);
    }
    const CString& forward = getAttrString(CString("run-event-forward-params"));
    if (args == nullptr || forward.isEmpty())
        return nullptr;
    CStringArray names;
    splitCommandNames(forward, names);
    // Forwarded arguments come last and replace parameters of the same name: a child's "id" of 5
    // becomes 7 if the event brings 7. A name the event did not bring is skipped, so the child's
    // value stays.
    for (const CString& name : names)
        if (const CAttrValue* value = args->findValue(name))
            params.get(name).assign(*value);
    return nullptr;
}

CError* CViewCommand::changeStates(CViewBaseState& view, const CRunGuard& guard)
{
    using Change = CError* (CViewBaseState::*)(const CString&, bool);
    // The order of the rows is the order of execution: a state named in both "set-state" and
    // "unset-state" is set first and then unset.
    static constexpr struct {
        const char* attr;
        Change change;
    } kChanges[] = {
        {"set-state", &CViewBaseState::setState},
        {"unset-state", &CViewBaseState::unsetState},
        {"toggle-state", &CViewBaseState::toggleState},
    };
    for (const auto& step : kChanges) {
        const CString names = text(step.attr);
        if (names.isEmpty())
            continue;
        // Resolved anew for each step, because the previous change may have altered the object
        // tree. A target that is missing or has no states skips the step without a log line.
        auto* target = dynamic_cast<CViewBaseState*>(view.findObject(getAttrString(CString("state-target"))));
        if (target == nullptr)
            continue;
        if (CError* err = (target->*step.change)(names, /*immediate=*/false))
            return CError::add(err, ZEL_HERE);
        // The next step reads attributes of this command and searches from the view, so both must
        // still exist.
        if (!guard.isIntact())
            return nullptr;
    }
    return nullptr;
}

CError* CViewCommand::changeAttributes(CViewBaseState& view, const CRunGuard& guard)
{
    const CString setName = text("set-attr");
    if (!setName.isEmpty()) {
        CObject* target = view.findObject(getAttrString(CString("set-attr-target")));
        // A path that finds nothing falls back to the view, unlike "state-target". The value is
        // passed as a copy, so it does not depend on the command's own attributes during the call.
        if (CError* err = (target != nullptr ? target : &view)->setAttribute(setName, text("set-attr-value")))
            return CError::add(err, ZEL_HERE);
        if (!guard.isIntact())
            return nullptr;
    }
    const CString toggleName = text("toggle-attr");
    if (!toggleName.isEmpty()) {
        CObject* target = view.findObject(getAttrString(CString("toggle-attr-target")));
        if (target == nullptr)
            target = &view;
        // The old value is read from the same object that is written: true becomes 0 and false
        // becomes 1.
        if (CError* err = target->setAttributeInt(toggleName, target->getAttrBool(toggleName) ? 0 : 1))
            return CError::add(err, ZEL_HERE);
        if (!guard.isIntact())
            return nullptr;
    }
    const CString& sharedPath = getAttrString(CString("reset-shared-attr"));
    if (!sharedPath.isEmpty()) {
        if (auto* shared = dynamic_cast<CSharedAttribute*>(view.findObject(sharedPath))) {
            // The copy keeps the default text independent of the shared attribute while its value
            // is being set.
            const CString def = shared->getDefaultValue();
            if (CError* err = shared->setValue(def))
                return CError::add(err, ZEL_HERE);
        }
    }
    // No guard test is needed after the last action, as run returns without using the view or the
    // command again.
    return nullptr;
}

} // namespace zel
