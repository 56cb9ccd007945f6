#pragma once
// A preset: a name and one stored value per parameter key, the currency of
// every preset operation (host state, preset files, banks, application data,
// editor messages). The key is the parameter's full name without the
// capturing registry's hierarchy prefix ("bypass-enable"); the value is
// opaque here: the parameter writes the full name of its definition as a
// stream string, then its value storage.
//
// Preset stream (little-endian): [string name][u32 entry count], then per
// entry in ascending key order (code unit by code unit) [string key]
// [u32 value length][value bytes].
//
// Main thread only; a preset has no lock of its own.

#include "Audio/Params/CAudioPresetValues.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CAudioPreset : public CZelMemAllocator {
public:
    // Entry count accepted from a stream that cannot tell its length.
    static constexpr uint32_t kMaxStoredEntries = 1u << 16;

    CAudioPreset() = default;
    // Deep copies: the name and the values' block.
    CAudioPreset(const CAudioPreset&) = default;
    CAudioPreset& operator=(const CAudioPreset&) = default;

    CError* write(COutputStream& out) const;
    // Replaces name and entries with what the stream holds; a key stored
    // twice keeps the value read last. On failure the preset is unchanged.
    CError* read(CInputStream& in);
    // Reads the preset from an "aprs" block of a built-in resource or file.
    CError* readResource(const CString& resourceName);

    // False when the routing a preset stores needs a facility the current
    // channel layout lacks: mid/side pairs ("ms-pairs" holding a non-zero
    // element) without mid/side, or side-chain routing ("sidechain" other
    // than 0, 1, 2, ...) or muting ("sidechain-mute" non-zero) without a
    // side chain. Entries that cannot be decoded count as not in use.
    static bool checkRouting(const CAudioPresetValues& values, bool allowMidSide, bool allowSideChain);

    void swap(CAudioPreset& other);

    CString name;
    CAudioPresetValues values;
};

} // namespace zel
