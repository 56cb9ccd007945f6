#pragma once
// Main thread only (the editor's), and the build's colour generator;
// `readAhead` any thread.
//
// The palette cache: every colour record of the palette with its derived
// colours, kept in the local application-data record "ui-palette-cache"
// (type "adat") so that a start with unchanged colours derives nothing.
// Little-endian:
//
//   u32 version (kVersion), u32 record count
//   per record, ascending by name: string name (u32 byte count, UTF-8),
//     the record's stream form (CDynamicColorData)
//
// The palette reads it in its `init` and writes it when it is torn down
// (CDynamicPalette); the colour generator writes the built-in default with
// the same code.

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CDynamicColorData;
class CDynamicPalette;
class CError;
class CInputStream;
class COutputStream;
class CStringArray;

class CPaletteCache {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr char kRecordName[] = "ui-palette-cache";

    using CRecords = CTreeMap<CString, CDynamicColorData*>;

    enum class CLoadResult {
        kNothing,      // no store, or the record yields no bytes
        kRead,         // every record read into the palette
        kOtherVersion, // a cache of another version, ignored
        kDamaged,      // read failed: logged, and the records it made dropped
    };

    // Reads the local store's record into the palette, which has no colours
    // yet.
    static CLoadResult load(CDynamicPalette& palette);
    // Reads the record into the local store's cache, so that a `load` soon
    // after finds it there. Any thread (a worker ahead of an editor's tree).
    static void readAhead();
    // Writes the palette's records as the local store's record (with the
    // palette as sender); nothing without a store.
    static void save(CDynamicPalette& palette);

    // The version, the count and every record in name order. A failing
    // write is logged and dropped, and writing goes on with the next field.
    static void write(COutputStream& out, const CRecords& records);

    // Reads the records into the palette (each through `getColorData` with
    // no colours, which the stream form then sizes). `isOtherVersion` tells
    // a cache of another version, which is read no further. The names read
    // go to `namesRead`, also those before a failure.
    static CError* read(CInputStream& in, CDynamicPalette& palette, bool& isOtherVersion, CStringArray& namesRead);
};

} // namespace zel
