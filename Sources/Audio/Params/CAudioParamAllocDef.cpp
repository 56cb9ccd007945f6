/*
 * Reads one slot allocation from its configuration attributes and fails when the name is empty or
 * the slot number is negative.
 */
#include "Audio/Params/CAudioParamAllocDef.h"

namespace zel {

CAudioParamAllocDef::CAudioParamAllocDef() = default;

CAudioParamAllocDef::~CAudioParamAllocDef() = default;

CError* CAudioParamAllocDef::init()
{
    // The base class must succeed first; its error is passed on with this object's full name
    // added.
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    paramName_ = getAttrString("param-name");
    if (paramName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index_ = getAttrInt("index");
    // An index of 0 passes and -1 fails; no upper bound is applied here.
    if (index_ < 0)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.",
                           paramName_, CString::fromInt(index_));
    useAllGroups_ = getAttrBool("use-all-groups");
    useAllElements_ = getAttrBool("use-all-elements");
    smoothUpdate_ = getAttrBool("is-smooth-update");
    return nullptr;
}

} // namespace zel
