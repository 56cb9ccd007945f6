#include "UI/Controls/CSelectorSharedAttr.h"

#include "Core/CAttrValue.h"
#include "Core/CSharedAttribute.h"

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
    sharedAttribute_.set(this, CString(), CString(), nullptr, CString("shared-attribute"));
    if (CError* err = selectValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorSharedAttr::selectValue()
{
    const int32_t index = getAttrInt(CString("value")) - increment_;
    if (CError* err = setAttributeInt(CString("active-button"), index))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorSharedAttr::setActiveButton(int32_t index, bool notify)
{
    const int32_t before = activeIndex_;
    if (CError* err = CSelector::setActiveButton(index, notify))
        return CError::add(err, ZEL_HERE, getFullName());
    // Only a button of the row is a choice that can be stored.
    if (!isNewChoice(before, index, notify))
        return nullptr;
    CSharedAttribute* shared = sharedAttribute_.resolve();
    if (shared == nullptr)
        return nullptr;
    if (CError* err = shared->setValue(CString(std::to_string(index + increment_).c_str())))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorSharedAttr::attrValue(CAttrValue&)
{
    if (CError* err = selectValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
