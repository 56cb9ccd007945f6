/*
 * Keeps the typed parameter list in step with the object's children; other classes only reach the
 * base.
 */
#include "Audio/Wrapper/CAudioExtParamList.h"

#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CError.h"

namespace zel {

CError* CAudioExtParamList::onChildAdded(CObject* child)
{
    if (auto* param = dynamic_cast<CAudioExtParam*>(child))
        params_.add(param);
    if (CError* e = CObject::onChildAdded(child))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

void CAudioExtParamList::removeChild(CObject* child)
{
    // Another class casts to null, which is never added, so nothing is removed.
    const int32_t index = params_.indexOf(dynamic_cast<CAudioExtParam*>(child));
    if (index >= 0)
        params_.removeAt(index);
    CObject::removeChild(child);
}

} // namespace zel
