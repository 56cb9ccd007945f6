/*
 * Translates between button indexes and stored numbers by a fixed offset: selectValue subtracts
 * increment_ from "value" to find the active button, and choiceText adds it again for the text to
 * store. The two must stay inverse.
 */
#include "UI/Controls/CSelectorSharedAttr.h"

#include "Core/CAttrValue.h"

#include <string>

namespace zel {

CError* CSelectorSharedAttr::init()
{
    if (CError* err = CSelector::init())
        return CError::add(err, ZEL_HERE, getFullName());
    increment_ = getAttrInt(CString("value-incr"));
    return nullptr;
}

CError* CSelectorSharedAttr::initChilds()
{
    if (CError* err = CSelector::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    linkChoiceTarget();
    if (CError* err = selectValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorSharedAttr::selectValue()
{
    // With an increment of 1, a value of 3 activates button 2, and choosing button 2 gives "3".
    const int32_t index = getAttrInt(CString("value")) - increment_;
    if (CError* err = setAttributeInt(CString("active-button"), index))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CString CSelectorSharedAttr::choiceText(int32_t index) const
{
    return CString(std::to_string(index + increment_).c_str());
}

CError* CSelectorSharedAttr::attrValue(CAttrValue&)
{
    if (CError* err = selectValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
