#pragma once
// Main thread only.
//
// What a UI-parameter update handler needs of its owner when the owner is a
// view: the view's own "is-disabled" setting, and the disabled state the
// handler sets from the activity of the view's parameters. The editor's view
// base implements it; a handler whose object does not is no view, and its
// parameters' activity disables nothing.

#include "Core/CCheckedObject.h"

namespace zel {

class CError;

class CUIParamOwnerView : public CCheckedObject {
public:
    // The view's own "is-disabled" attribute: a view disabled by it stays
    // disabled whatever its parameters do.
    virtual bool isDisabledBySetting() = 0;
    // Sets the view's disabled state.
    virtual CError* setDisabled(bool disabled) = 0;
};

} // namespace zel
