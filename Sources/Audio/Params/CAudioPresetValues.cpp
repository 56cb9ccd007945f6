/*
 * Keeps preset values as key-sorted entries in one block, and reads them from a stream.
 * readEntries sends each key and value through a CBuilder, whose finish makes the block; a set
 * made by fromStored takes the same path over its kept bytes when held() first needs a block.
 * Lookups go through search, a binary search over the offset index at the block's end. Changes are
 * not made in place: set and remove both have splice build a new block and free the old one, which
 * is why a change ends earlier views.
 */
#include "Audio/Params/CAudioPresetValues.h"

#include "Audio/Params/PresetValuesBlock.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"

#include <algorithm>

#include <cstring>
#include <vector>

namespace zel {

using namespace PresetValuesBlock;

namespace {

// Reads one entry's value as CInputStream::readBuffer does, into the set
// being built: straight into its place where the stream vouches for the
// size, else through `scratch`, grown with what arrives.
CError* readValue(CInputStream& in, const CString& key, CAudioPresetValues::CBuilder& entries, CBuffer& scratch)
{
    uint32_t size = 0;
    CError* error = in.readU32(size);
    if (error == nullptr)
        error = in.checkRemaining(size);
    // Tested before appendSpace, because a builder that has to grow past kMaxBytes aborts the
    // process, while here the caller still gets an error.
    if (error == nullptr && entries.bytesWith(CAudioPresetValues::entryBytes(key, size)) > CAudioPresetValues::kMaxBytes)
        error = CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CAudioPreset_read_TooLarge Preset values of more than %1 bytes.",
                            CString::fromInt64(CAudioPresetValues::kMaxBytes));
    if (error != nullptr)
        return error;
    // A negative remainder means the stream cannot tell its length, so no builder space is
    // reserved on the word of `size` alone.
    if (in.getRemaining() < 0) {
        error = in.readSized(scratch, size, /*vouched=*/false);
        if (error == nullptr)
            entries.append(key, scratch);
        return error;
    }
    uint8_t* at = entries.appendSpace(key, size);
    constexpr uint32_t kPiece = 1u << 30;
    // CInputStream::read takes a signed 32-bit length, so the value is read in pieces of at most 1
    // GiB: 1.5 GiB takes two reads, an empty value none. After a failed read the half-filled entry
    // stays in the builder, which readEntries drops without calling finish.
    for (uint32_t done = 0; error == nullptr && done < size; done += std::min(size - done, kPiece))
        error = in.read(at + done, int32_t(std::min(size - done, kPiece)));
    return error;
}

} // namespace

CError* CAudioPresetValues::readEntries(CInputStream& in, uint32_t count, CAudioPresetValues& out, uint32_t& reached)
{
    // The values read into one builder, the set made once at the end.
    CBuilder entries;
    CString key;
    CBuffer scratch;
    CError* error = nullptr;
    reached = 0;
    // The increment also runs after a failing entry, so `reached` is then that entry's number
    // counted from 1: a failure in the third entry leaves 3. On success it equals `count`.
    for (; error == nullptr && reached < count; ++reached) {
        error = in.readString(key);
        if (error == nullptr)
            error = readValue(in, key, entries, scratch);
    }
    if (error != nullptr)
        return error;
    // The one place where `out` changes; the error return above leaves it as it was.
    entries.finish(out);
    return nullptr;
}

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
    // Wide units follow entries of any byte length and may be unaligned, so each is loaded through
    // loadU32 rather than through a uint32_t pointer.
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
    // The value starts right after the key: at byte 12 of an entry with a 4-unit narrow key (8 +
    // 4), at byte 20 with a 3-unit wide one (8 + 12).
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
    // A set not decoded yet is copied as it is stored.
    const uint8_t* block = other.block_.load(std::memory_order_acquire);
    if (block == nullptr) {
        stored_ = other.stored_;
        return;
    }
    // Offsets in a block count from its own start, so a byte copy needs no fixing up. The copy
    // takes the block alone and leaves stored_ empty, so it no longer counts as plain stored.
    const uint32_t bytes = loadU32(block + 4);
    auto* copy = static_cast<uint8_t*>(allocMemChecked(bytes));
    std::memcpy(copy, block, bytes);
    block_.store(copy, std::memory_order_relaxed);
}

CAudioPresetValues CAudioPresetValues::fromStored(CStored stored)
{
    CAudioPresetValues set;
    // A count of zero must not keep its bytes: isStoredOnly tests the bytes and isEmpty the count,
    // and the two would disagree.
    if (stored.bytes != nullptr && stored.count > 0)
        set.stored_ = std::move(stored);
    return set;
}

const uint8_t* CAudioPresetValues::decodeStored() const
{
    CMemoryReader in(stored_.bytes->data() + stored_.offset, stored_.size);
    CAudioPresetValues decoded;
    uint32_t reached = 0;
    // Checked when the entries were read: a failure here is not expected,
    // and leaves the set empty rather than half made.
    if (CError* error = readEntries(in, stored_.count, decoded, reached)) {
        CError::release(error);
        return nullptr;
    }
    // Taken out of `decoded`, whose destructor would otherwise free the block about to be
    // published.
    uint8_t* made = decoded.block_.exchange(nullptr, std::memory_order_relaxed);
    uint8_t* first = nullptr;
    // Succeeds only while block_ is still null; on failure `first` receives the block that won.
    // The release half makes the block's contents visible to readers that load the pointer with
    // acquire. stored_ is left alone, since other threads may be reading it at this moment.
    if (block_.compare_exchange_strong(first, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    // Another reader published its block first.
    freeMem(made);
    return first;
}

bool CAudioPresetValues::findValue(const CString& key, const uint8_t*& data, uint32_t& size) const
{
    // A linear walk over the stored bytes that spares the decoding; the pointer returned then
    // leads into those shared bytes, not into a block. A key in wide form goes through find
    // instead, even when its units would fit in 8 bits, as the comparison here is byte by byte.
    if (isStoredOnly() && stored_.plain && !key.isWide()) {
        bool found = false;
        visitStored([&](const uint8_t* units, uint32_t length, const uint8_t* value, uint32_t valueSize) {
            if (!found && length == key.length() && std::memcmp(units, key.data8(), length) == 0) {
                found = true;
                data = value;
                size = valueSize;
            }
        });
        return found;
    }
    const auto entry = find(key);
    if (!entry)
        return false;
    data = entry->data();
    size = entry->size();
    return true;
}

CAudioPresetValues& CAudioPresetValues::operator=(const CAudioPresetValues& other)
{
    if (this != &other) {
        // The full copy exists before this set is touched; after the swap the old contents are
        // freed with `copy`.
        CAudioPresetValues copy(other);
        swap(copy);
    }
    return *this;
}

CAudioPresetValues& CAudioPresetValues::operator=(CAudioPresetValues&& other) noexcept
{
    if (this != &other) {
        // Cleared first, so that the swap leaves `other` empty instead of handing it this set's
        // old values.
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
    if (uint8_t* block = block_.exchange(nullptr, std::memory_order_relaxed))
        freeMem(block);
    stored_ = CStored();
}

uint32_t CAudioPresetValues::count() const
{
    // Decodes a stored set, unlike storedCount. The two can differ when the stored entries repeat
    // a key, as the builder keeps one entry per key.
    const uint8_t* block = held();
    return block != nullptr ? loadU32(block) : 0;
}

uint32_t CAudioPresetValues::heldBytes() const
{
    const uint8_t* block = held();
    return block != nullptr ? loadU32(block + 4) : 0;
}

uint32_t CAudioPresetValues::offsetAt(int32_t index) const
{
    const uint8_t* block = held();
    // The index fills the last 4 * count bytes of the block. With 2 entries in a 50-byte block,
    // the offset of entry 0 lies at byte 42 and that of entry 1 at byte 46. The set must not be
    // empty and the index must be below count().
    return loadU32(block + loadU32(block + 4) - 4 * (loadU32(block) - uint32_t(index)));
}

const uint8_t* CAudioPresetValues::entryAt(int32_t index) const
{
    return held() + offsetAt(index);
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
    // Looking for "d" among "a", "c", "e" ends with low = 2 and returns -3. The extra -1 keeps a
    // miss at position 0 apart from a hit at index 0.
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
    const uint8_t* old = held();
    const int32_t oldCount = int32_t(count());
    // Where the entries end and the index begins. Without a block it is the header size, so both
    // lengths copied from `old` below come out as 0.
    const uint32_t oldEnd = old != nullptr ? heldBytes() - 4 * uint32_t(oldCount) : kHeaderBytes;
    const uint32_t cut = index < oldCount ? offsetAt(index) : oldEnd;
    // With entries at 8, 18 and 30 ending at 39, replacing entry 1 gives cut 18 and resume 30: 10
    // bytes are kept before it and 9 after. An insertion drops nothing, so resume equals cut.
    const uint32_t resume = index + drop < oldCount ? offsetAt(index + drop) : oldEnd;
    const uint32_t newCount = uint32_t(oldCount - drop + (added != nullptr ? 1 : 0));
    // An empty set has no block at all; heldBytes and operator== count on that.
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
        std::memcpy(at, old + kHeaderBytes, before);
    at += before;
    if (added != nullptr)
        std::memcpy(at, added, addedBytes);
    at += addedBytes;
    if (after > 0)
        std::memcpy(at, old + resume, after);
    indexEntries(block, newCount, entryTotal);
    // Only now, as the copies above read from the old block. It also drops stored_, without which
    // isPlainStored and visitStored would go on giving the entries from before the change.
    clear();
    block_.store(block, std::memory_order_relaxed);
}

void CAudioPresetValues::set(const CString& key, const uint8_t* data, uint32_t size)
{
    const bool wide = needsWide(key);
    const uint32_t bytes = encodedBytes(key, wide, size);
    std::vector<uint8_t> entry(bytes);
    // Encoded into a buffer of its own before splice frees the old block, so `data` may point into
    // this very set.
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
    // Comparing bytes is enough because equal sets have one encoding: keys sorted, without
    // repeats, and narrow wherever they fit. Both sides are decoded first if need be.
    return bytes == other.heldBytes() && (bytes == 0 || std::memcmp(held(), other.held(), bytes) == 0);
}

} // namespace zel
