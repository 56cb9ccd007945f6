#include "Audio/Params/CAudioPresetValues.h"

#include "Core/CMemPool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zel {

namespace {

constexpr uint32_t kHeaderBytes = 8;  // count, block bytes
constexpr uint32_t kEntryHeader = 8;  // key word, value size
constexpr uint32_t kWideBit = 1u << 31;

uint32_t loadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storeU32(uint8_t* p, uint32_t v)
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
int64_t orderValue(const CKeyUnits& k, uint32_t i)
{
    return k.wide ? int64_t(int32_t(loadU32(k.units + 4 * size_t(i)))) : int64_t(k.units[i]);
}

int compareKeys(const CKeyUnits& a, const CKeyUnits& b)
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

CKeyUnits unitsOf(const CString& key)
{
    return {static_cast<const uint8_t*>(key.rawData()), key.length(), key.isWide()};
}

CKeyUnits storedKey(const uint8_t* entry)
{
    const uint32_t word = loadU32(entry);
    return {entry + kEntryHeader, word & ~kWideBit, (word & kWideBit) != 0};
}

uint32_t storedEntryBytes(const uint8_t* entry)
{
    const CKeyUnits key = storedKey(entry);
    return kEntryHeader + key.length * (key.wide ? 4u : 1u) + loadU32(entry + 4);
}

// Whether a key is held wide: only when a unit does not fit in 8 bits.
bool needsWide(const CString& key)
{
    if (!key.isWide())
        return false;
    const uint32_t* units = key.data32();
    for (uint32_t i = 0; i < key.length(); ++i)
        if (units[i] > 0xFF)
            return true;
    return false;
}

[[noreturn]] void tooLarge(uint64_t n)
{
    std::fprintf(stderr, "zel: preset values of %llu bytes exceed a block\n", static_cast<unsigned long long>(n));
    std::abort();
}

uint32_t checkedBytes(uint64_t n)
{
    if (n > CAudioPresetValues::kMaxBytes)
        tooLarge(n);
    return uint32_t(n);
}

uint32_t encodedBytes(const CString& key, bool wide, uint32_t size)
{
    return checkedBytes(kEntryHeader + uint64_t(key.length()) * (wide ? 4u : 1u) + size);
}

void encode(uint8_t* out, const CString& key, bool wide, const uint8_t* data, uint32_t size)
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
uint32_t blockBytes(uint32_t count, uint32_t entryTotal)
{
    return checkedBytes(kHeaderBytes + uint64_t(entryTotal) + 4 * uint64_t(count));
}

// A block for `count` entries of `entryTotal` together.
uint8_t* newBlock(uint32_t count, uint32_t entryTotal)
{
    return static_cast<uint8_t*>(allocMemChecked(blockBytes(count, entryTotal)));
}

// Writes the header and the offset index of a block whose entries lie one
// after the other from its header on.
void indexEntries(uint8_t* block, uint32_t count, uint32_t entryTotal)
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

} // namespace

uint64_t CAudioPresetValues::entryBytes(const CString& key, uint64_t valueSize)
{
    return kEntryHeader + uint64_t(key.length()) * (needsWide(key) ? 4u : 1u) + valueSize;
}

// --- entries

CString CAudioPresetValues::CEntry::key() const
{
    const CKeyUnits k = storedKey(entry_);
    if (!k.wide)
        return CString(reinterpret_cast<const char*>(k.units), k.length);
    CString out;
    out.widen(0);
    out.resize(k.length, false);
    for (uint32_t i = 0; i < k.length; ++i)
        out.setAt(i, loadU32(k.units + 4 * size_t(i)));
    return out;
}

bool CAudioPresetValues::CEntry::keyIsWide() const
{
    return (loadU32(entry_) & kWideBit) != 0;
}

uint32_t CAudioPresetValues::CEntry::keyLength() const
{
    return loadU32(entry_) & ~kWideBit;
}

const uint8_t* CAudioPresetValues::CEntry::data() const
{
    const CKeyUnits k = storedKey(entry_);
    return k.units + k.length * (k.wide ? 4u : 1u);
}

uint32_t CAudioPresetValues::CEntry::size() const
{
    return loadU32(entry_ + 4);
}

CAudioPresetValues::CEntry CAudioPresetValues::CIterator::operator*() const
{
    return set_->at(index_);
}

// --- builder

CAudioPresetValues::CBuilder::~CBuilder()
{
    reset();
}

void CAudioPresetValues::CBuilder::reset()
{
    if (entries_ != inlineEntries_)
        freeMem(entries_);
    if (offsets_ != inlineOffsets_)
        freeMem(offsets_);
    entries_ = inlineEntries_;
    capacity_ = kInlineBytes;
    offsets_ = inlineOffsets_;
    offsetCapacity_ = kInlineEntries;
    used_ = kHeaderBytes;
    count_ = 0;
    ordered_ = true;
}

uint8_t* CAudioPresetValues::CBuilder::reserve(uint32_t bytes)
{
    if (capacity_ - used_ < bytes) {
        // With room for the index as it stands, so that a set of one large
        // value is made in the space it was read into.
        const uint64_t needed = uint64_t(used_) + bytes + 4 * (uint64_t(count_) + 1);
        const uint64_t grown = std::max<uint64_t>(uint64_t(capacity_) + capacity_ / 2, checkedBytes(needed));
        auto* moved = static_cast<uint8_t*>(allocMemChecked(size_t(grown)));
        std::memcpy(moved, entries_, used_);
        if (entries_ != inlineEntries_)
            freeMem(entries_);
        entries_ = moved;
        capacity_ = uint32_t(grown);
    }
    if (count_ == offsetCapacity_) {
        auto* moved = static_cast<uint32_t*>(allocMemChecked(sizeof(uint32_t) * 2 * size_t(offsetCapacity_)));
        std::memcpy(moved, offsets_, sizeof(uint32_t) * count_);
        if (offsets_ != inlineOffsets_)
            freeMem(offsets_);
        offsets_ = moved;
        offsetCapacity_ *= 2;
    }
    return entries_ + used_;
}

uint8_t* CAudioPresetValues::CBuilder::appendSpace(const CString& key, uint32_t size)
{
    const bool wide = needsWide(key);
    const uint32_t bytes = encodedBytes(key, wide, size);
    uint8_t* out = reserve(bytes);
    if (ordered_ && count_ > 0 && compareKeys(storedKey(entries_ + offsets_[count_ - 1]), unitsOf(key)) >= 0)
        ordered_ = false;
    encode(out, key, wide, nullptr, 0);
    storeU32(out + 4, size);
    offsets_[count_++] = used_;
    used_ += bytes;
    return out + bytes - size;
}

void CAudioPresetValues::CBuilder::append(const CString& key, const uint8_t* data, uint32_t size)
{
    uint8_t* value = appendSpace(key, size);
    if (size > 0)
        std::memcpy(value, data, size);
}

void CAudioPresetValues::CBuilder::finish(CAudioPresetValues& out)
{
    if (count_ == 0) {
        out.clear();
        reset();
        return;
    }
    uint8_t* block = nullptr;
    uint32_t count = count_;
    uint32_t entryTotal = used_ - kHeaderBytes;
    if (ordered_) {
        const uint32_t bytes = blockBytes(count, entryTotal);
        if (entries_ != inlineEntries_ && capacity_ >= bytes && capacity_ - bytes <= bytes / 8) {
            block = entries_; // taken over
            entries_ = inlineEntries_;
        } else {
            block = newBlock(count, entryTotal);
            std::memcpy(block + kHeaderBytes, entries_ + kHeaderBytes, entryTotal);
        }
    } else {
        // Sorted by key, of equal keys the one appended last.
        std::vector<uint32_t> order(offsets_, offsets_ + count_);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return compareKeys(storedKey(entries_ + a), storedKey(entries_ + b)) < 0;
        });
        std::vector<uint32_t> kept;
        kept.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            if (i + 1 == order.size() ||
                compareKeys(storedKey(entries_ + order[i]), storedKey(entries_ + order[i + 1])) != 0)
                kept.push_back(order[i]);
        count = uint32_t(kept.size());
        entryTotal = 0;
        for (const uint32_t offset : kept)
            entryTotal += storedEntryBytes(entries_ + offset);
        block = newBlock(count, entryTotal);
        uint8_t* at = block + kHeaderBytes;
        for (const uint32_t offset : kept) {
            const uint32_t n = storedEntryBytes(entries_ + offset);
            std::memcpy(at, entries_ + offset, n);
            at += n;
        }
    }
    indexEntries(block, count, entryTotal);
    out.clear();
    out.block_ = block;
    reset();
}

// --- the set

CAudioPresetValues::CAudioPresetValues(const CAudioPresetValues& other)
{
    if (other.block_ != nullptr) {
        const uint32_t bytes = other.heldBytes();
        block_ = static_cast<uint8_t*>(allocMemChecked(bytes));
        std::memcpy(block_, other.block_, bytes);
    }
}

CAudioPresetValues& CAudioPresetValues::operator=(const CAudioPresetValues& other)
{
    if (this != &other) {
        CAudioPresetValues copy(other);
        swap(copy);
    }
    return *this;
}

CAudioPresetValues& CAudioPresetValues::operator=(CAudioPresetValues&& other) noexcept
{
    if (this != &other) {
        clear();
        swap(other);
    }
    return *this;
}

CAudioPresetValues::~CAudioPresetValues()
{
    clear();
}

void CAudioPresetValues::clear()
{
    if (block_ != nullptr)
        freeMem(block_);
    block_ = nullptr;
}

uint32_t CAudioPresetValues::count() const
{
    return block_ != nullptr ? loadU32(block_) : 0;
}

uint32_t CAudioPresetValues::heldBytes() const
{
    return block_ != nullptr ? loadU32(block_ + 4) : 0;
}

uint32_t CAudioPresetValues::offsetAt(int32_t index) const
{
    return loadU32(block_ + heldBytes() - 4 * (count() - uint32_t(index)));
}

const uint8_t* CAudioPresetValues::entryAt(int32_t index) const
{
    return block_ + offsetAt(index);
}

CAudioPresetValues::CEntry CAudioPresetValues::at(int32_t index) const
{
    return CEntry(entryAt(index));
}

int32_t CAudioPresetValues::search(const CString& key) const
{
    const CKeyUnits wanted = unitsOf(key);
    int32_t low = 0;
    int32_t high = int32_t(count()) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = compareKeys(storedKey(entryAt(mid)), wanted);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -low - 1;
}

std::optional<CAudioPresetValues::CEntry> CAudioPresetValues::find(const CString& key) const
{
    const int32_t index = search(key);
    if (index < 0)
        return std::nullopt;
    return at(index);
}

void CAudioPresetValues::splice(int32_t index, int32_t drop, const uint8_t* added, uint32_t addedBytes)
{
    const int32_t oldCount = int32_t(count());
    const uint32_t oldEnd = block_ != nullptr ? heldBytes() - 4 * uint32_t(oldCount) : kHeaderBytes;
    const uint32_t cut = index < oldCount ? offsetAt(index) : oldEnd;
    const uint32_t resume = index + drop < oldCount ? offsetAt(index + drop) : oldEnd;
    const uint32_t newCount = uint32_t(oldCount - drop + (added != nullptr ? 1 : 0));
    if (newCount == 0) {
        clear();
        return;
    }
    const uint32_t before = cut - kHeaderBytes;
    const uint32_t after = oldEnd - resume;
    const uint32_t entryTotal = checkedBytes(uint64_t(before) + addedBytes + after);
    uint8_t* block = newBlock(newCount, entryTotal);
    uint8_t* at = block + kHeaderBytes;
    if (before > 0)
        std::memcpy(at, block_ + kHeaderBytes, before);
    at += before;
    if (added != nullptr)
        std::memcpy(at, added, addedBytes);
    at += addedBytes;
    if (after > 0)
        std::memcpy(at, block_ + resume, after);
    indexEntries(block, newCount, entryTotal);
    clear();
    block_ = block;
}

void CAudioPresetValues::set(const CString& key, const uint8_t* data, uint32_t size)
{
    const bool wide = needsWide(key);
    const uint32_t bytes = encodedBytes(key, wide, size);
    std::vector<uint8_t> entry(bytes);
    encode(entry.data(), key, wide, data, size);
    const int32_t index = search(key);
    if (index >= 0)
        splice(index, 1, entry.data(), bytes);
    else
        splice(-index - 1, 0, entry.data(), bytes);
}

bool CAudioPresetValues::remove(const CString& key)
{
    const int32_t index = search(key);
    if (index < 0)
        return false;
    splice(index, 1, nullptr, 0);
    return true;
}

bool CAudioPresetValues::operator==(const CAudioPresetValues& other) const
{
    const uint32_t bytes = heldBytes();
    return bytes == other.heldBytes() && (bytes == 0 || std::memcmp(block_, other.block_, bytes) == 0);
}

} // namespace zel
