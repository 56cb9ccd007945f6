/*
 * Finds the button whose title equals the number in "value" and passes its index to
 * "active-button", at start-up and again whenever "value" is set.
 */
#include "UI/Controls/CSelectorFPS.h"

#include "Core/CAttrValue.h"

namespace zel {

CError* CSelectorFPS::initChilds()
{
    if (CError* err = CSelector::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    linkChoiceTarget();
    // Has to follow the base initChilds, which builds the row that the search walks through.
    if (CError* err = updateFromValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorFPS::updateFromValue()
{
    const int32_t value = getAttrInt(CString("value"));
    int32_t found = kNoButton;
    for (int32_t i = 0; i < buttons_.count(); ++i) {
        CAttrValue title;
        title.setText(buttons_[i]->getAttrString(CString("title")));
        // Titles compare as numbers, so the text "30" matches the value 30.
        if (title.getInt(0) == value) {
            found = i;
            break;
        }
    }
    if (CError* err = setAttributeInt(CString("active-button"), found))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorFPS::attrValue(CAttrValue&)
{
    if (CError* err = updateFromValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
