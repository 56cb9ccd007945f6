/*
 * Holds a template's compiled body with a counted string table, and tracks per thread which
 * holders' bodies are being read. Each CTemplateBodyRead links to the one before it, so they must
 * be destroyed in reverse order of creation, on the thread that made them.
 */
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
    // Taken before the old reference is released, so that setting the same table again cannot drop
    // its last reference.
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

namespace {
thread_local const CTemplateBodyRead* tInnermostRead = nullptr;
} // namespace

CTemplateBodyRead::CTemplateBodyRead(const CObject* holder) : holder_(holder), outer_(tInnermostRead)
{
    tInnermostRead = this;
}

CTemplateBodyRead::~CTemplateBodyRead()
{
    tInnermostRead = outer_;
}

bool CTemplateBodyRead::isReading(const CObject* holder)
{
    for (const CTemplateBodyRead* read = tInnermostRead; read != nullptr; read = read->outer_)
        if (read->holder_ == holder)
            return true;
    return false;
}

} // namespace zel
