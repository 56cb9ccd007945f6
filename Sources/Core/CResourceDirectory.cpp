/*
 * Fills one map from name to blob, created at the first registration and deleted by shutdown(),
 * after which find() gives null. The bytes are not copied: an entry points into the registered
 * blob, which must outlive it.
 */
#include "Core/CResourceDirectory.h"

#include "Core/CTreeMap.h"

namespace zel {

namespace {

using CResourceMap = CTreeMap<CString, CResourceBlob>;
CResourceMap* gResources = nullptr;

} // namespace

void CResourceDirectory::registerDirectory(const CResourceEntry* entries)
{
    if (gResources == nullptr)
        gResources = new CResourceMap();
    for (const CResourceEntry* e = entries; e->blob != nullptr; ++e) {
        const uint8_t* b = e->blob;
        CResourceBlob& blob = (*gResources)[CString(e->name)];
        // Bytes 10 27 00 00 (hex) give 0x2710, a size of 10000.
        blob.size = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        blob.data = b + 4;
    }
}

const CResourceBlob* CResourceDirectory::find(const CString& name)
{
    return gResources == nullptr ? nullptr : gResources->lookup(name);
}

void CResourceDirectory::shutdown()
{
    delete gResources;
    gResources = nullptr;
}

} // namespace zel
