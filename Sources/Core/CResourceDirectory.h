#pragma once
// The built-in resources: named byte blobs compiled into the library (fonts,
// image sets, the product-data trees, the factory bank, default records). A
// directory is an array of entries ended by one whose blob is null; a blob is
// a u32 little-endian byte count followed by that many bytes. The build step
// zel_embed_resources (cmake/ZelResources.cmake) generates such a directory.
//
// Registered directories fill one process-wide name map at start-up, before
// any resource is opened; afterwards it is only read, by any thread. Lookup
// is exact and case-sensitive.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

struct CResourceEntry {
    const uint8_t* blob; // u32 count, then the bytes; null ends the directory
    const char* name;
};

struct CResourceBlob {
    const uint8_t* data = nullptr; // the byte after the count
    uint32_t size = 0;
};

class CResourceDirectory {
public:
    // Enters every entry in order; a later entry of an equal name replaces
    // the earlier one.
    static void registerDirectory(const CResourceEntry* entries);
    // The blob of exactly that name, or null.
    static const CResourceBlob* find(const CString& name);
    // Forgets every registered name (process exit).
    static void shutdown();
};

} // namespace zel
