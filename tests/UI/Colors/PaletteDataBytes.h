#pragma once
// Stored palette data written byte by byte for tests: what the palette
// parameter holds (version, entries, end mark).

#include "Core/CBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Colors/CPaletteData.h"
#include "support/ZelTest.h"

#include <vector>

namespace zel::test {

// Stored palette data: the version, the entries as given, the end.
inline CBuffer paletteData(const std::vector<CPaletteData::CEntry>& entries, uint32_t version = CPaletteData::kVersion,
                           bool withEnd = true)
{
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeU32(version));
    for (const CPaletteData::CEntry& entry : entries)
        EXPECT_OK(CPaletteData::writeEntry(out, entry));
    if (withEnd) {
        EXPECT_OK(CPaletteData::writeEnd(out));
    }
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

} // namespace zel::test
