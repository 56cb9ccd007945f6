#include "UI/Controls/CSelectorFPS.h"

#include "Core/CAttrValue.h"
#include "Core/CSharedAttribute.h"

namespace zel {

CError* CSelectorFPS::initChilds()
{
    if (CError* err = CSelector::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    sharedAttribute_.set(this, CString(), CString(), nullptr, CString("shared-attribute"));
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
        if (title.getInt(0) == value) {
            found = i;
            break;
        }
    }
    if (CError* err = setAttributeInt(CString("active-button"), found))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSelectorFPS::setActiveButton(int32_t index, bool notify)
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
    if (CError* err = shared->setValue(buttons_[index]->getAttrString(CString("title"))))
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
