#include "Core/CTemplateRecord.h"

#include "Core/CStringTable.h"

namespace zel {

CTemplateRecord::~CTemplateRecord()
{
    if (stringTable != nullptr)
        stringTable->release();
}

void CTemplateRecord::setBody(CStringTable* table, const uint8_t* bytes, uint32_t size, bool useInPlace)
{
    table->addRef();
    if (stringTable != nullptr)
        stringTable->release();
    stringTable = table;
    inPlace = useInPlace ? 1 : 0;
    if (useInPlace) {
        ownBody = CBuffer();
        body = bytes;
    } else {
        ownBody.assign(bytes, size);
        body = ownBody.data();
    }
    bodySize = size;
}

} // namespace zel
