#include "Audio/Params/CAudioPresetStored.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Audio/Params/PresetValuesBlock.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace zel {

namespace {

// The smallest stored bank, preset and entry: empty names, no items.
constexpr uint64_t kMinItemBytes = 8;
// The banks of equal length a bank's bytes are compared with at most,
// beside the one at its place: a list of many equal banks is not compared
// pair by pair.
constexpr int32_t kMaxCompares = 4;

// The stream read in place, as CMemoryReader would read it.
struct CCursor {
    const uint8_t* at;
    const uint8_t* end;

    uint64_t remaining() const { return uint64_t(end - at); }
    bool u32(uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        value = PresetValuesBlock::loadU32(at);
        at += 4;
        return true;
    }
    bool skip(uint64_t bytes)
    {
        if (remaining() < bytes)
            return false;
        at += bytes;
        return true;
    }
    // CAudioRecordCount::check on a stream that knows its length.
    bool fits(uint64_t count, uint64_t bytesEach) const { return count * bytesEach <= remaining(); }
    // A stream string as CInputStream::readString takes it.
    bool string(const uint8_t*& text, uint32_t& length)
    {
        if (!u32(length) || length > CInputStream::kMaxStringBytes)
            return false;
        text = at;
        return length == 0 || (skip(length) && findInvalidUtf8(text, length) < 0);
    }
};

bool isSevenBit(const uint8_t* text, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] >= 0x80)
            return false;
    return true;
}

// A preset's entries as CAudioPresetValues::readEntries takes them: the
// block they make stays within CAudioPresetValues::kMaxBytes.
bool scanEntries(CCursor& in, uint32_t count)
{
    uint64_t used = PresetValuesBlock::kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* key = nullptr;
        uint32_t keyLength = 0, size = 0;
        if (!in.string(key, keyLength) || !in.u32(size) || in.remaining() < size)
            return false;
        uint64_t bytes = 0;
        if (isSevenBit(key, keyLength)) {
            bytes = PresetValuesBlock::entryBytesOf(keyLength, false, size);
        } else {
            CString text;
            text.assignUtf8(key, keyLength);
            bytes = CAudioPresetValues::entryBytes(text, size);
        }
        if (used + 4 * (uint64_t(i) + 1) + bytes > CAudioPresetValues::kMaxBytes)
            return false;
        used += bytes;
        in.skip(size);
    }
    return true;
}

bool scanPreset(CCursor& in)
{
    const uint8_t* name = nullptr;
    uint32_t length = 0, count = 0;
    return in.string(name, length) && in.u32(count) && in.fits(count, kMinItemBytes) && scanEntries(in, count);
}

bool scanBank(CCursor& in)
{
    const uint8_t* name = nullptr;
    uint32_t length = 0, count = 0;
    if (!in.string(name, length) || !in.u32(count))
        return false;
    // A count below 1 as a signed number stands for an empty bank.
    const int32_t presets = int32_t(count);
    if (presets > 0 && !in.fits(uint64_t(presets), kMinItemBytes))
        return false;
    for (int32_t i = 0; i < presets; ++i)
        if (!scanPreset(in))
            return false;
    return true;
}

CString textAt(CCursor& in)
{
    uint32_t length = 0;
    in.u32(length);
    CString text;
    text.assignUtf8(in.at, length);
    in.at += length;
    return text;
}

// Reads the bank at `offset` of `bytes`, checked by scanList: the names now,
// each preset's entries kept as stored.
void readBank(const std::shared_ptr<const CBuffer>& bytes, uint32_t offset, CAudioPresetBank& bank)
{
    CCursor in{bytes->data() + offset, bytes->data() + bytes->size()};
    bank.name = textAt(in);
    uint32_t count = 0;
    in.u32(count);
    const int32_t presets = int32_t(count);
    for (int32_t p = 0; p < presets; ++p) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = textAt(in);
        CAudioPresetValues::CStored stored;
        in.u32(stored.count);
        stored.bytes = bytes;
        stored.offset = uint32_t(in.at - bytes->data());
        stored.plain = true;
        const uint8_t* lastKey = nullptr;
        uint32_t lastLength = 0;
        for (uint32_t e = 0; e < stored.count; ++e) {
            uint32_t keyLength = 0, size = 0;
            in.u32(keyLength);
            const uint8_t* key = in.at;
            in.at += keyLength;
            in.u32(size);
            in.at += size;
            if (stored.plain &&
                (!isSevenBit(key, keyLength) ||
                 (lastKey != nullptr &&
                  PresetValuesBlock::compareKeys({lastKey, lastLength, false}, {key, keyLength, false}) >= 0)))
                stored.plain = false;
            lastKey = key;
            lastLength = keyLength;
        }
        stored.size = uint32_t(in.at - bytes->data()) - stored.offset;
        preset->values = CAudioPresetValues::fromStored(std::move(stored));
    }
}

bool sameBytes(const uint8_t* a, const uint8_t* b, uint32_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

// For each bank of `now`, the bank of the earlier list with the same bytes
// (-1: none), each earlier bank taken once.
std::vector<int32_t> matchBanks(const CBuffer& content, const CAudioPresetStored::CSpans& now, const CBuffer& before,
                                const CAudioPresetStored::CSpans& earlier)
{
    std::vector<int32_t> from(now.size(), -1);
    std::vector<bool> taken(earlier.size(), false);
    std::unordered_map<uint32_t, std::vector<int32_t>> bySize;
    for (size_t j = 0; j < earlier.size(); ++j)
        bySize[earlier[j].size].push_back(int32_t(j));
    const auto equal = [&](size_t i, size_t j) {
        return !taken[j] && now[i].size == earlier[j].size &&
            sameBytes(content.data() + now[i].offset, before.data() + earlier[j].offset, now[i].size);
    };
    // A bank added or removed shifts the ones after it by the difference.
    const auto shift = int64_t(earlier.size()) - int64_t(now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        int32_t found = -1;
        for (const int64_t j : {int64_t(i), int64_t(i) + shift})
            if (found < 0 && j >= 0 && j < int64_t(earlier.size()) && equal(i, size_t(j)))
                found = int32_t(j);
        if (found < 0) {
            const auto bucket = bySize.find(now[i].size);
            int32_t compares = 0;
            if (bucket != bySize.end())
                for (const int32_t j : bucket->second) {
                    if (taken[size_t(j)])
                        continue;
                    if (compares++ == kMaxCompares)
                        break;
                    if (equal(i, size_t(j))) {
                        found = j;
                        break;
                    }
                }
        }
        if (found >= 0) {
            taken[size_t(found)] = true;
            from[i] = found;
        }
    }
    return from;
}

} // namespace

bool CAudioPresetStored::scanList(const uint8_t* data, uint32_t size, CSpans& spans)
{
    spans.clear();
    CCursor in{data, data + size};
    uint32_t count = 0;
    if (!in.u32(count))
        return false;
    // A count below 1 as a signed number stands for an empty list.
    const int32_t banks = int32_t(count);
    if (banks > 0 && !in.fits(uint64_t(banks), kMinItemBytes))
        return false;
    spans.reserve(size_t(std::max(banks, 0)));
    for (int32_t i = 0; i < banks; ++i) {
        const uint8_t* start = in.at;
        if (!scanBank(in)) {
            spans.clear();
            return false;
        }
        spans.push_back({uint32_t(start - data), uint32_t(in.at - start)});
    }
    return true;
}

CError* CAudioPresetStored::readList(const std::shared_ptr<const CBuffer>& content, const CEarlier& earlier,
                                     CAudioPresetBankList& banks, CSpans& spans)
{
    CSpans found;
    if (!scanList(content->data(), content->size(), found)) {
        // The list reader says what is wrong, and has the last word.
        CMemoryReader in(content->data(), content->size());
        CAudioPresetBankList read;
        if (CError* error = read.read(in))
            return error;
        banks.swap(read);
        spans.clear();
        return nullptr;
    }
    CSpans scanned;
    const CSpans* before = earlier.spans;
    if (earlier.banks != nullptr && earlier.content != nullptr && before == nullptr &&
        scanList(earlier.content->data(), earlier.content->size(), scanned))
        before = &scanned;
    std::vector<int32_t> from(found.size(), -1);
    if (before != nullptr && earlier.banks != nullptr && before->size() == size_t(earlier.banks->count()))
        from = matchBanks(*content, found, *earlier.content, *before);
    bool sharing = false;
    for (const int32_t j : from)
        sharing = sharing || j >= 0;
    CAudioPresetBankList loaded;
    for (size_t i = 0; i < found.size(); ++i) {
        if (from[i] >= 0) {
            loaded.appendShared(*earlier.banks, from[i]);
        } else if (!sharing) {
            readBank(content, found[i].offset, *loaded.addBank());
        } else {
            // Beside banks of an earlier content: the bank keeps its own
            // bytes, so that a content is not held for one bank's sake.
            auto own = std::make_shared<const CBuffer>(content->data() + found[i].offset, found[i].size);
            readBank(own, 0, *loaded.addBank());
        }
    }
    banks.swap(loaded);
    spans = std::move(found);
    return nullptr;
}

} // namespace zel
