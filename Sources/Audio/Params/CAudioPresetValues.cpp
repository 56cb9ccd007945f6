#include "Audio/Params/CAudioPresetValues.h"

#include "Audio/Params/PresetValuesBlock.h"
#include "Core/CMemPool.h"

#include <cstring>
#include <vector>

namespace zel {

using namespace PresetValuesBlock;

uint64_t CAudioPresetValues::entryBytes(const CString& key, uint64_t valueSize)
{
    return entryBytesOf(key.length(), needsWide(key), valueSize);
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
