/*
 * Dispatches one received message as an event, reading the name first to choose the handler.
 */
#include "Other/CParamInterfaceEndpoint.h"

#include "Core/CError.h"
#include "Core/CObject.h"

namespace zel {

CError* CParamInterfaceEndpoint::runMessage(const void* data, uint32_t size, uint32_t position)
{
    CObject* object = messageObject();
    payloadReader_.point(data, size, position);
    CString name;
    if (CError* error = payloadReader_.readName(name))
        return CError::add(error, ZEL_HERE, object->getFullName());
    // The reader now stands just past the name, so the handler's first read gets the payload's
    // first field.
    if (CError* error = object->runEvent(name))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
