/*
 * Keeps an object's reference to another object by path, together with the event listens that go
 * with it. set stores the configuration and registers the kept listens on the owner; resolveObject
 * looks the path up, compares the result with target_ and runs notifyChanged when they differ.
 * fullName_ and lastName_ remember where listens were registered, so unlistenRegistered has to run
 * while the old owner and names are still in place.
 */
#include "Core/CTarget.h"

#include "Core/CError.h"
#include "Core/CLog.h"
#include "Core/CObject.h"

#include <cstdarg>
#include <cstdio>

namespace zel {

CTargetBase::CTargetBase() = default;

namespace {

// One debug-log line, cut to fit 1024 bytes.
__attribute__((format(printf, 1, 2))) void logLine(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logMessage(line, true);
}

// The error record ends here, logged and released, so a failing handler does not stop set or
// resolveObject.
void runLogged(CObject* object, const CString& event)
{
    if (CError* err = object->runEvent(event))
        CError::logAndRelease(err);
}

} // namespace

// fullName_ and lastName_ stay empty because they stand for registrations; with the source's names
// in them, the copy's destructor would remove the source's listens from the owner both share.
CTargetBase::CTargetBase(const CTargetBase& other)
    : CCheckedObject(other), required(other.required), attrName_(other.attrName_), changeEvent_(other.changeEvent_),
      notifyObject_(other.notifyObject_), target_(other.target_), listenedEvents_(other.listenedEvents_),
      requestAreaUpdates_(other.requestAreaUpdates_), name_(other.name_), owner_(other.owner_)
{
}

CTargetBase::~CTargetBase()
{
    reset();
}

CString CTargetBase::getTargetName() const
{
    if (owner_ == nullptr || attrName_.isEmpty())
        return name_;
    return owner_->getAttrString(attrName_);
}

void CTargetBase::unlistenAll(const CString& sender)
{
    for (auto& entry : listenedEvents_)
        owner_->unlistenObject(sender, entry.key);
}

void CTargetBase::unlistenRegistered()
{
    if (owner_ == nullptr)
        return;
    // The listens are registered under the last set's path, and under a later
    // listen's when the owner's attribute has moved the path since.
    const CString last = owner_->expandPath(lastName_);
    if (!last.isEmpty())
        unlistenAll(last);
    if (!fullName_.isEmpty() && fullName_ != last)
        unlistenAll(fullName_);
}

void CTargetBase::set(CObject* owner, const CString& name, const CString& changeEvent, CObject* notifyObject,
                      const CString& attrName)
{
    // the registrations live in the previous owner
    unlistenRegistered();

    attrName_ = attrName;
    changeEvent_ = changeEvent;
    notifyObject_ = notifyObject != nullptr ? notifyObject : owner;
    name_ = name;
    owner_ = owner;
    required = false;
    target_ = nullptr;

    const CString path = getTargetName();
    fullName_ = owner_ != nullptr ? owner_->expandPath(path) : CString();
    if (owner_ != nullptr && !path.isEmpty()) {
        for (auto& entry : listenedEvents_)
            owner_->listenObject(fullName_, entry.key, entry.value);
    }
    // Kept unexpanded, since unlistenRegistered expands it again. listen updates only fullName_,
    // which is how the two can come to name different paths.
    lastName_ = path;
    notifyChanged();
}

void CTargetBase::listen(const CString& event, const CString& handler)
{
    listenedEvents_.findOrInsert(event)->value = handler;
    const CString path = getTargetName();
    if (owner_ != nullptr && !path.isEmpty()) {
        fullName_ = owner_->expandPath(path);
        owner_->listenObject(fullName_, event, handler);
    }
    if (event == "view-area-update")
        requestAreaUpdates_ = true;
}

void CTargetBase::notifyChanged()
{
    if (!changeEvent_.isEmpty() && notifyObject_ != nullptr)
        runLogged(notifyObject_, changeEvent_);
    // target_ is tested after the change event has run, as that handler may itself have set or
    // resolved this target.
    if (requestAreaUpdates_ && target_ != nullptr)
        runLogged(target_, CString("request-view-area-updates"));
}

void CTargetBase::logNotFound(const CString& path) const
{
    logLine("Target object not found: %s (attr: %s)", path.narrowCopy().c_str(), attrName_.narrowCopy().c_str());
    logOwner();
}

void CTargetBase::logOwner() const
{
    if (owner_ != nullptr)
        logLine("Owner: %s", owner_->getFullName().narrowCopy().c_str());
}

CObject* CTargetBase::resolveObject(CClassTest isClass)
{
    const CString path = getTargetName();
    if (owner_ == nullptr) {
        if (required)
            logNotFound(path);
        return nullptr;
    }
    CObject* found = owner_->findObject(path);
    if (found != nullptr && !isClass(found))
        found = nullptr;
    if (found != target_) {
        // Stored before the notification, so that a handler which resolves this target again finds
        // no difference and starts no second notification. The first hit after set counts as a
        // change, since set leaves target_ null.
        target_ = found;
        notifyChanged();
    }
    if (required && target_ == nullptr)
        logNotFound(path);
    // Returns the member and not the local result, because a change handler may have replaced it
    // meanwhile.
    return target_;
}

CObject* CTargetBase::getObject(CClassTest isClass)
{
    if (CObject* object = resolveObject(isClass))
        return object;
    // For a required target these lines follow the one resolveObject has already logged.
    logMessage("NULL pointer usage detected!", true);
    logOwner();
    logLine("ObjectName: %s", getTargetName().narrowCopy().c_str());
    return nullptr;
}

void CTargetBase::reset()
{
    // Has to come first: it needs owner_, both names and listenedEvents_, which are emptied below.
    unlistenRegistered();
    fullName_.clear();
    lastName_.clear();
    attrName_.clear();
    changeEvent_.clear();
    name_.clear();
    notifyObject_ = nullptr;
    target_ = nullptr;
    owner_ = nullptr;
    required = false;
    requestAreaUpdates_ = false;
    listenedEvents_.clear();
}

} // namespace zel
