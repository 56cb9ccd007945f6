#pragma once
// Main thread only (the editor's), and the build's colour generator.
//
// The stored palette: the editable adjustments of every colour, the raw
// value of the UI colour parameter "palette" and of every colour scheme.
// Little-endian:
//
//   u32 version (kVersion)
//   entries, ascending by name: string name (u32 byte count, UTF-8),
//     f64 brightness, f64 contrast, f64 opacity,
//     u32 tone, u32 tone2, u32 tone3 (0x00RRGGBB; kNoTone for none)
//   the empty name (a u32 0) ends the entries
//
// An entry takes 40 bytes besides its name. The palette writes and reads
// it (CDynamicPalette), and the colour generator writes the built-in
// records and schemes with the same code.

#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CPaletteData {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kNoTone = 0xFFFFFFFFu;

    struct CEntry {
        CString name;
        double brightness = 0.0;
        double contrast = 0.0;
        double opacity = 0.0;
        uint32_t tone = kNoTone;
        uint32_t tone2 = kNoTone;
        uint32_t tone3 = kNoTone;
    };

    static CError* writeVersion(COutputStream& out);
    static CError* writeEntry(COutputStream& out, const CEntry& entry);
    // The empty name that ends the entries.
    static CError* writeEnd(COutputStream& out);

    static CError* readVersion(CInputStream& in, uint32_t& version);
    // One entry; an empty name (the end) reads nothing more.
    static CError* readEntry(CInputStream& in, CEntry& entry);
};

} // namespace zel
