#pragma once
// The block layout of CAudioPresetValues (see its header), shared by the set
// and its builder: the header, an entry's encoding, key order and the
// offset index.

#include "Audio/Params/CAudioPresetValues.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zel::PresetValuesBlock {

inline constexpr uint32_t kHeaderBytes = 8;  // count, block bytes
inline constexpr uint32_t kEntryHeader = 8;  // key word, value size
inline constexpr uint32_t kWideBit = 1u << 31;

inline uint32_t loadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeU32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// A key as code units: 1 byte each, or 4 (unaligned) when wide.
struct CKeyUnits {
    const uint8_t* units;
    uint32_t length;
    bool wide;
};

// The order value of unit i, as CString::compare takes it: 8-bit units as
// 0..255, 32-bit units as signed values.
inline int64_t orderValue(const CKeyUnits& k, uint32_t i)
{
    return k.wide ? int64_t(int32_t(loadU32(k.units + 4 * size_t(i)))) : int64_t(k.units[i]);
}

inline int compareKeys(const CKeyUnits& a, const CKeyUnits& b)
{
    const uint32_t n = a.length < b.length ? a.length : b.length;
    if (!a.wide && !b.wide) {
        const int c = n != 0 ? std::memcmp(a.units, b.units, n) : 0;
        if (c != 0)
            return c;
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t x = orderValue(a, i), y = orderValue(b, i);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

inline CKeyUnits unitsOf(const CString& key)
{
    return {static_cast<const uint8_t*>(key.rawData()), key.length(), key.isWide()};
}

inline CKeyUnits storedKey(const uint8_t* entry)
{
    const uint32_t word = loadU32(entry);
    return {entry + kEntryHeader, word & ~kWideBit, (word & kWideBit) != 0};
}

// An entry's bytes: its header, its key's units and its value.
inline uint64_t entryBytesOf(uint32_t keyLength, bool wide, uint64_t valueSize)
{
    return kEntryHeader + uint64_t(keyLength) * (wide ? 4u : 1u) + valueSize;
}

inline uint32_t storedEntryBytes(const uint8_t* entry)
{
    const CKeyUnits key = storedKey(entry);
    return uint32_t(entryBytesOf(key.length, key.wide, loadU32(entry + 4)));
}

// Whether a key is held wide: only when a unit does not fit in 8 bits.
inline bool needsWide(const CString& key)
{
    if (!key.isWide())
        return false;
    const uint32_t* units = key.data32();
    for (uint32_t i = 0; i < key.length(); ++i)
        if (units[i] > 0xFF)
            return true;
    return false;
}

[[noreturn]] inline void tooLarge(uint64_t n)
{
    std::fprintf(stderr, "zel: preset values of %llu bytes exceed a block\n", static_cast<unsigned long long>(n));
    std::abort();
}

inline uint32_t checkedBytes(uint64_t n)
{
    if (n > CAudioPresetValues::kMaxBytes)
        tooLarge(n);
    return uint32_t(n);
}

inline uint32_t encodedBytes(const CString& key, bool wide, uint32_t size)
{
    return checkedBytes(entryBytesOf(key.length(), wide, size));
}

inline void encode(uint8_t* out, const CString& key, bool wide, const uint8_t* data, uint32_t size)
{
    const uint32_t length = key.length();
    storeU32(out, length | (wide ? kWideBit : 0u));
    storeU32(out + 4, size);
    uint8_t* units = out + kEntryHeader;
    if (wide) {
        std::memcpy(units, key.data32(), size_t(length) * 4);
    } else if (!key.isWide()) {
        std::memcpy(units, key.data8(), length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            units[i] = uint8_t(key.data32()[i]);
    }
    if (size > 0)
        std::memcpy(units + length * (wide ? 4u : 1u), data, size);
}

// The bytes of a block of `count` entries of `entryTotal` together.
inline uint32_t blockBytes(uint32_t count, uint32_t entryTotal)
{
    return checkedBytes(kHeaderBytes + uint64_t(entryTotal) + 4 * uint64_t(count));
}

// A block for `count` entries of `entryTotal` together.
inline uint8_t* newBlock(uint32_t count, uint32_t entryTotal)
{
    return static_cast<uint8_t*>(allocMemChecked(blockBytes(count, entryTotal)));
}

// Writes the header and the offset index of a block whose entries lie one
// after the other from its header on.
inline void indexEntries(uint8_t* block, uint32_t count, uint32_t entryTotal)
{
    storeU32(block, count);
    storeU32(block + 4, blockBytes(count, entryTotal));
    uint8_t* index = block + kHeaderBytes + entryTotal;
    uint32_t offset = kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        storeU32(index + 4 * i, offset);
        offset += storedEntryBytes(block + offset);
    }
}

} // namespace zel::PresetValuesBlock
