#pragma once
// Main thread only.
//
// The mix-in of an editor object that owns UI parameters (CUIParam) as its
// children: a UI parameter refuses to initialise under any other parent. The
// handler hears when a parameter registers, turns active or inactive, and
// whenever its value changes.
//
// Direct mode (the default): every notification goes straight to the
// owner's `onUIParamRegistered`, `onUIParamActivated`,
// `onUIParamDeactivated` and `onUIParamUpdate`.
//
// Id mode, switched on for good by the first `registerUIParam`: the owner
// declares in its `init` (before its children initialise) the parameters it
// expects, by path relative to itself, each under an id 0, 1, 2, ... in
// call order. A parameter that registers while initialising is matched to
// the first registration of its full name; activity is computed over the
// registrations that count for it (`onUIParamActivityChanged` on every
// change of the flag), and changes reach `onUIParamUpdateById` with the
// registration's id, only while the handler is active. When the owner is a
// view (CUIParamOwnerView) its disabled state follows too, by the three
// policy flags the owner sets in its constructor or `init`.
//
// Errors of the owner's operations and of the view are passed on.

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CError;
class CObject;
class CUIParam;

// One change delivered in id mode. Offset 0 with count 0: the whole
// parameter changed; otherwise offset is the absolute element index within
// the parameter's bridge.
struct CUIParamUpdate {
    int32_t elementOffset = 0;
    int32_t elementCount = 0;
    CUIParam* param = nullptr;
    int32_t id = 0;
};

class CUIParamUpdateHandler : public CCheckedObject {
public:
    CUIParamUpdateHandler();
    ~CUIParamUpdateHandler() override = default;
    CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
    CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;

    // --- the owner's operations (defaults do nothing); direct mode:
    virtual void onUIParamRegistered(CUIParam* param);
    virtual void onUIParamActivated(CUIParam* param);
    virtual void onUIParamDeactivated(CUIParam* param);
    virtual CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount);
    // id mode:
    virtual CError* onUIParamUpdateById(const CUIParamUpdate& update);
    virtual CError* onUIParamActivityChanged(bool active);

    // Switches to id mode and stores a registration under the next id; the
    // id.
    int32_t registerUIParam(const CString& path, bool countsForActivity);

    // --- called by the UI parameters
    // From the parameter's init: direct mode `onUIParamRegistered`; id mode
    // the parameter matched to its registration ("Not an object." when the
    // handler is no object).
    CError* performRegisterUIParam(CUIParam* param);
    // When the parameter's activity is decided or changes: direct mode the
    // owner's operation, id mode `checkUIParamActivity`.
    CError* activateUIParam(CUIParam* param);
    CError* deactivateUIParam(CUIParam* param);
    // For every change of the parameter's value, group, element offset or
    // bridge.
    CError* handleUIParam(CUIParam* param, int32_t elementOffset, int32_t elementCount);

    // From the parameter's uninit: no registration holds it any longer (id
    // mode), so nothing reaches a destroyed parameter. No operation of the
    // owner runs: the owner may be in its own destruction.
    void forgetUIParam(CUIParam* param);

    // Id mode: recomputes the active flag and the owner view's disabled
    // state.
    CError* checkUIParamActivity();

    bool isUIParamActive() const { return active_; }
    bool isIdMode() const { return idMode_; }
    // The parameter matched to a registration, or null.
    CUIParam* getRegisteredUIParam(int32_t id) const;

protected:
    // The policies of id mode.
    // A counting registration without a parameter disables the owner view.
    bool disableWhenAbsent_ = true;
    // A counting registration whose parameter is inactive disables it.
    bool disableWhenInactive_ = true;
    // A counting registration without a parameter neither makes the handler
    // inactive nor disables the view.
    bool tolerateAbsent_ = false;

private:
    struct CRegistration {
        bool countsForActivity = false;
        CString path;              // relative to the handler object
        CUIParam* param = nullptr; // not owned: a child of the handler
    };

    // The walk of the counting registrations: false at the first absent
    // (unless tolerated) or inactive parameter.
    bool allCountingActive() const;
    // The disabled state the owner view should have.
    bool computeDisabled(bool startDisabled) const;

    bool active_ = false;
    bool idMode_ = false;
    int32_t nextId_ = 0;
    CTreeMap<int32_t, CRegistration> registrations_;
};

} // namespace zel
