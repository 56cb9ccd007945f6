/*
 * Copies this object's "value" attribute to one attribute of several target objects. init resolves
 * the names listed in "target" and remembers the objects together with the attribute name. onValue
 * then sets that attribute on them in listed order and stops at the first failure, so targets
 * before it keep the new value.
 */
#include "Core/CAttrDoubler.h"

#include "Core/CStringArray.h"

namespace zel {

CAttrDoubler::CAttrDoubler() : attrName_(&CString::empty())
{
}

CAttrDoubler::~CAttrDoubler() = default;

CError* CAttrDoubler::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());

    CStringArray words;
    getAttrString("target").split(' ', words, /*skipEmpty=*/true, /*clear=*/true);
    if (words.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (const CString& word : words) {
        CObject* target = findObject(word);
        if (target == nullptr)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.", word);
        targets_.add(target);
    }
    // Without "attr" the name is empty, and onValue hands that empty name to setAttribute.
    attrName_ = hasAttr("attr") ? &getAttrString("attr") : &CString::empty();
    return nullptr;
}

CError* CAttrDoubler::onValue()
{
    for (CObject* target : targets_) {
        if (CError* err = target->setAttribute(*attrName_, getAttrString("value"), true))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
