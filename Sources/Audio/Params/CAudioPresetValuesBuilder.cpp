// CAudioPresetValues::CBuilder: entries collected in any order, made into a
// set's block in one step.

#include "Audio/Params/CAudioPresetValues.h"

#include "Audio/Params/PresetValuesBlock.h"
#include "Core/CMemPool.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zel {

using namespace PresetValuesBlock;

CAudioPresetValues::CBuilder::~CBuilder()
{
    reset();
}

void CAudioPresetValues::CBuilder::reset()
{
    // Heap space is freed only where it replaced the inline arrays. finish points entries_ back at
    // the inline array when it gives the space away, so that the block is not freed here.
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
        // Grows by half, or to the exact need if that is more. A first entry of 5000 bytes needs 8
        // + 5000 + 4 = 5012, above 3072 * 1.5 = 4608, so 5012 is allocated, just what finish needs
        // to take the space over.
        const uint64_t grown = std::max<uint64_t>(uint64_t(capacity_) + capacity_ / 2, checkedBytes(needed));
        auto* moved = static_cast<uint8_t*>(allocMemChecked(size_t(grown)));
        std::memcpy(moved, entries_, used_);
        if (entries_ != inlineEntries_)
            freeMem(entries_);
        entries_ = moved;
        capacity_ = uint32_t(grown);
    }
    // Leaves a free slot for the offset that appendSpace writes next.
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
    // Read after reserve, which may have moved the entries. An equal key also clears the flag, so
    // that repeated keys reach the sorting path of finish, where they are dropped.
    if (ordered_ && count_ > 0 && compareKeys(storedKey(entries_ + offsets_[count_ - 1]), unitsOf(key)) >= 0)
        ordered_ = false;
    // Encoded with no value, which stores a size of 0; the real size is written over it next, and
    // the caller fills in the bytes.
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
        // Heap space is handed over if the index fits behind the entries and at most an eighth is
        // spare. With a capacity of 4608, a block of 4200 bytes is taken over (408 spare, 525
        // allowed), one of 4000 is copied (608 against 500).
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
        // Stability keeps equal keys in the order appended, so the last of each run is the newest.
        // Appending b=1, a=2, b=3 sorts to a=2, b=1, b=3 and keeps a=2, b=3.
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
        // Summed anew, since used_ still includes the entries dropped as repeats.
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
    // Also drops any stored entries of `out`, which would otherwise stay beside the new block.
    out.clear();
    out.block_ = block;
    reset();
}

} // namespace zel
