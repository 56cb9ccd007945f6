/*
 * Empties the cache before raising the event, so handlers cannot read records of the old items.
 */
#include "UI/Params/CDynListObject.h"

namespace zel {

CError* CDynListObject::notifyListUpdated()
{
    clearAllLists();
    if (CError* error = raiseEvent(CString(kUpdatedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
