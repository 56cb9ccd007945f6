/*
 * Hands out a client's record ids in sequence and refuses before they would spill into the next
 * client's range.
 */
#include "Other/CParamInterfaceIds.h"

#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

CError* CParamInterfaceIdCounter::allocate(uint32_t clientId, uint32_t& id)
{
    if (next_ >= interfaceid::kIdsPerKind) {
        id = 0;
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CParamInterfaceIdCounter_allocate_Exhausted Client %1 has used all %2 %3 ids.",
                           CString::fromInt64(clientId), CString::fromInt64(interfaceid::kIdsPerKind), CString(kind_));
    }
    // Client 2 gets 131073 first (n = 0) and 196607 last (n = 65534).
    id = interfaceid::makeRecordId(clientId, next_++);
    return nullptr;
}

} // namespace zel
