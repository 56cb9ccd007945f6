/*
 * Reads and checks a declaration that ties one parameter to one stored record, and resolves the
 * store it names. init runs the base class first and stops at the first attribute that is missing
 * or unknown, so the getters are meaningful only after it succeeded.
 */
#include "Audio/Params/CAudioParamSharedStorage.h"

#include "Core/CAppData.h"

namespace zel {

CAudioParamSharedStorage::CAudioParamSharedStorage() = default;

CAudioParamSharedStorage::~CAudioParamSharedStorage() = default;

CError* CAudioParamSharedStorage::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    paramName_ = getAttrString(CString("param"));
    if (paramName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
    dataName_ = getAttrString(CString("data-name"));
    if (dataName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name specified.");
    const CString& type = getAttrString(CString("storage-type"));
    bool known = false;
    // Whether the type is known is reported apart from the pointer, because a valid type may still
    // give a null store; only an unknown type is an error.
    store_ = CAppData::forStorageType(type, &known);
    if (!known)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                           type);
    return nullptr;
}

} // namespace zel
