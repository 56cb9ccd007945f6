#pragma once
// Main thread only.
//
// "ui:selector-fps": a selector (CSelector) whose buttons are frame rates
// ("20", "30", ...). "value" (bound live to the stored rate) activates the
// first button whose title is that number, none when no title matches; a
// click stores the clicked button's title through "shared-attribute". Only
// a user's choice of another button inside the row is stored: a rebuild, a
// value from the store or a click on the active button write nothing.

#include "UI/Controls/CSelector.h"

namespace zel {

class CSelectorFPS : public CSelector {
public:
    static constexpr char kTag[] = "ui:selector-fps";

    static CObject* create() { return new CSelectorFPS(); }
    static void bindClass(CClassInfo& info)
    {
        CSelector::bindClass(info);
        ZEL_BIND_ATTR(info, CSelectorFPS, "value", attrValue);
    }

    // The selector's, then the shared attribute and the selection of "value".
    CError* initChilds() override;

    // --- virtual operations after those of CSelector
    virtual CError* attrValue(CAttrValue& value);

    CError* updateFromValue();
};

} // namespace zel
