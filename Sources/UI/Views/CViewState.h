#pragma once
// Main thread only.
//
// "ui:view-state": one named state of its parent view. Its attributes are
// what the state lays over the view while it is set: "state-attrs" lists the
// attribute names (blank-separated), each given as an attribute of its own,
// and "duration" and "morph-duration" (seconds) time the change. The state
// registers with the view once its own children are initialised, and leaves
// it when detached.

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CView;

class CViewState : public CObject {
public:
    static constexpr char kTag[] = "ui:view-state";

    CViewState() = default;
    ~CViewState() override = default;

    // The parent must be a view and "state-name" not empty; then the view's
    // `registerViewState`.
    CError* initChilds() override;
    // Takes the registration out of the view, unless another state of the
    // same name has replaced it.
    void detachFromParent() override;

    const CString& getStateName() const { return stateName_; }
    CView* getView() const { return view_; }

    static CObject* create() { return new CViewState(); }

private:
    CString stateName_;
    CView* view_ = nullptr;
};

} // namespace zel
