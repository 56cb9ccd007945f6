#pragma once
// Main thread only.
//
// "ui:selector-shared-attr": a selector (CSelector) whose choice is stored
// as the button's index plus "value-incr" (read once in init) through
// "shared-attribute". "value" (bound live to the stored value) activates
// button value - increment, none when that lies outside the row. Only a
// user's choice of another button inside the row is stored: a release
// without an index stores nothing, so that no choice that does not exist
// reaches the settings.

#include "UI/Controls/CSelector.h"

#include <cstdint>

namespace zel {

class CSelectorSharedAttr : public CSelector {
public:
    static constexpr char kTag[] = "ui:selector-shared-attr";

    static CObject* create() { return new CSelectorSharedAttr(); }
    static void bindClass(CClassInfo& info)
    {
        CSelector::bindClass(info);
        ZEL_BIND_ATTR(info, CSelectorSharedAttr, "value", attrValue);
    }

    // The view's init, then the increment ("value" already ran its setter
    // with increment 0; initChilds corrects the selection).
    CError* init() override;
    // The selector's, then the shared attribute and the selection of
    // "value".
    CError* initChilds() override;

    // --- virtual operations after those of CSelector
    virtual CError* attrValue(CAttrValue& value);

    int32_t getValueIncrement() const { return increment_; }

protected:
    // The index plus the increment.
    CString choiceText(int32_t index) const override;

private:
    CError* selectValue();

    int32_t increment_ = 0;
};

} // namespace zel
