#pragma once
// A target: the reference an object (its owner) keeps to another object of
// class T, held by path rather than by pointer. The path is a literal given
// by the owner or the value of one of the owner's own attributes. Every
// `resolve` looks the path up anew from the owner and tests the class, so the
// object may be created later, replaced or destroyed at any time; the target
// never owns, creates or destroys it.
//
// The owner is told (its change event runs) after every `set` and whenever a
// `resolve` finds a different object than the one before. The owner's listens
// on the target's events are registered by path, so they hold whether or not
// the object exists, and `set` moves them to the new path.
//
// Misuse is logged, never raised: a required target that resolves to nothing
// and every `get` that finds nothing write their lines to the debug log and
// return null; the caller must cope with null.
//
// Use, from the owner's init:
//   globalSettings_.set(this, "ui.global-settings", {}, nullptr, {});
//   globalSettings_.required = true;
//   caption_.set(this, {}, {}, nullptr, "path-caption");
//   caption_.listen("title-changed", "caption-changed");
//   ...
//   if (CView* view = caption_.get()) ...

#include "Core/CCheckedObject.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

// Everything of a target that does not depend on the referenced class.
class CTargetBase : public CCheckedObject {
public:
    // Event name of the target -> the owner's handler for it.
    using CListenedEvents = CTreeMap<CString, CString>;

    CTargetBase();
    // Takes the configuration, the current object and the listened events,
    // but no registrations: the copy registers its listens at its first
    // `set`, and destroying it leaves the source's registrations in force.
    CTargetBase(const CTargetBase& other);
    CTargetBase& operator=(const CTargetBase&) = delete;
    ~CTargetBase() override;

    // Configures (or reconfigures) the target: the path is `attrName`'s value
    // on the owner, or `name` when `attrName` is empty. The change event runs
    // on `notifyObject` (the owner when null). Clears `required` and the
    // current object, moves every listen to the new path and runs the change
    // notification once.
    void set(CObject* owner, const CString& name, const CString& changeEvent, CObject* notifyObject,
             const CString& attrName);
    // The path now in force: the owner's own attribute `attrName` (ancestors
    // are not searched; empty when absent, and the literal is then not used),
    // or the literal when there is no owner or no attribute name.
    CString getTargetName() const;
    // Makes the owner's handler receive the target's event. Registered at
    // once when there is an owner and a path, else by the next `set`; a
    // second listen of one event replaces the kept handler, which the next
    // `set` registers.
    void listen(const CString& event, const CString& handler);
    // Runs the change event, and "request-view-area-updates" on the current
    // object when "view-area-update" is listened; failures are logged.
    void notifyChanged();
    // Removes the listens and empties the target.
    void reset();

    // Set by the owner after `set` when the target must resolve: a failed
    // `resolve` is then logged.
    bool required = false;

    CObject* getOwner() const { return owner_; }
    // The absolute name under which the owner's listens are registered.
    const CString& getFullName() const { return fullName_; }
    const CListenedEvents& getListenedEvents() const { return listenedEvents_; }

protected:
    using CClassTest = bool (*)(CObject* object);
    // The object at the path when it passes the test, else null; notifies a
    // change and logs a required miss.
    CObject* resolveObject(CClassTest isClass);
    // resolveObject, and a null result is logged as a misuse.
    CObject* getObject(CClassTest isClass);

private:
    // Unregisters every listened event under `sender` on the owner.
    void unlistenAll(const CString& sender);
    // Removes the owner's listens from every name this target registered
    // them under.
    void unlistenRegistered();
    // "Target object not found" with the path, and the owner line.
    void logNotFound(const CString& path) const;
    // "Owner: <full name>" when there is an owner.
    void logOwner() const;

    CString attrName_;
    CString changeEvent_;
    CObject* notifyObject_ = nullptr; // not owned
    CString fullName_;
    // The object found by the last resolve; compared by identity only, never
    // dereferenced, since it may have been destroyed since.
    CObject* target_ = nullptr;
    CListenedEvents listenedEvents_;
    bool requestAreaUpdates_ = false;
    CString name_;
    CString lastName_;
    CObject* owner_ = nullptr; // not owned
};

template<typename P> class CTarget;

// A target over objects of class T (T derives from CObject).
template<typename T> class CTarget<T*> : public CTargetBase {
public:
    // Looks the target up now; an object of another class counts as missing.
    T* resolve() { return static_cast<T*>(resolveObject(&CObject::isOfClass<T>)); }
    // As resolve; a null result is also logged as a misuse.
    T* get() { return static_cast<T*>(getObject(&CObject::isOfClass<T>)); }
};

} // namespace zel
