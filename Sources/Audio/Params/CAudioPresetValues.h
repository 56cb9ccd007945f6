#pragma once
// The stored values of a preset: one value (opaque bytes) per parameter key,
// ordered by key in code-unit order (CString::compare), held in a single
// pooled block instead of one allocation per entry and value:
//
//   [u32 count][u32 block bytes], the entries in key order, each
//   [u32 key length | wide flag in bit 31][u32 value size]
//   [key units: 1 byte each, or 4 when wide][value bytes],
//   then [u32 offset of each entry] in the same order.
//
// A key whose code units all fit in 8 bits is held in the 8-bit form, so
// equal sets are equal blocks. Entries are views into the block, valid until
// the set next changes.
//
// A set read from shared stored bytes (a bank list's record) may keep its
// entries in the preset stream form (CAudioPreset) until its first use: the
// first reader decodes the block, on whichever thread reads first, and
// publishes it atomically; concurrent readers of a shared set may each decode
// it, one block stays.
//
// Not synchronised otherwise: written on one thread at a time (main thread,
// or the worker that decodes a bank list before handing it over); a set that
// is shared (a bank's held presets) is only read, from any thread.

#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace zel {

class CError;
class CInputStream;

class CAudioPresetValues {
public:
    // The most bytes a set's block holds; a set that would grow beyond ends
    // the process like a refused allocation (a reader checks first).
    static constexpr uint32_t kMaxBytes = 0x7FFFFFFFu;

    // One entry: its key and its value's bytes.
    class CEntry {
    public:
        CString key() const;
        bool keyIsWide() const;
        uint32_t keyLength() const;
        // The key's code units, unaligned (4 bytes each when wide).
        const uint8_t* keyUnits() const { return entry_ + 8; }
        const uint8_t* data() const;
        uint32_t size() const;

    private:
        friend class CAudioPresetValues;
        explicit CEntry(const uint8_t* entry) : entry_(entry) {}
        const uint8_t* entry_;
    };

    class CIterator {
    public:
        CEntry operator*() const;
        CIterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator!=(const CIterator& other) const { return index_ != other.index_; }
        bool operator==(const CIterator& other) const { return index_ == other.index_; }

    private:
        friend class CAudioPresetValues;
        CIterator(const CAudioPresetValues& set, int32_t index) : set_(&set), index_(index) {}
        const CAudioPresetValues* set_;
        int32_t index_;
    };

    // Collects entries in any order and makes the set in one step; of a key
    // appended twice the value appended last stays.
    class CBuilder {
    public:
        CBuilder() = default;
        CBuilder(const CBuilder&) = delete;
        CBuilder& operator=(const CBuilder&) = delete;
        ~CBuilder();

        void append(const CString& key, const uint8_t* data, uint32_t size);
        void append(const CString& key, const CBuffer& value) { append(key, value.data(), value.size()); }
        // Appends an entry whose `size` value bytes the caller writes to the
        // place returned (valid until the next append or finish).
        uint8_t* appendSpace(const CString& key, uint32_t size);
        // The block bytes the entries appended so far take with `more` entry
        // bytes (CAudioPresetValues::entryBytes) besides.
        uint64_t bytesWith(uint64_t more) const { return uint64_t(used_) + 4 * (uint64_t(count_) + 1) + more; }
        // Replaces `out` with the entries appended; the builder is then empty.
        // Entries appended in key order whose bytes outgrew the builder's own
        // space become the set's block without a copy.
        void finish(CAudioPresetValues& out);

    private:
        static constexpr uint32_t kInlineBytes = 3072;
        static constexpr uint32_t kInlineEntries = 32;
        static constexpr uint32_t kHeaderBytes = 8;

        uint8_t* reserve(uint32_t bytes);
        void reset();

        // A block's header, then the encoded entries in the order appended.
        uint8_t* entries_ = inlineEntries_;
        uint32_t used_ = kHeaderBytes;
        uint32_t capacity_ = kInlineBytes;
        uint32_t* offsets_ = inlineOffsets_; // of each entry into entries_
        uint32_t count_ = 0;
        uint32_t offsetCapacity_ = kInlineEntries;
        bool ordered_ = true; // each key above the one before
        alignas(16) uint8_t inlineEntries_[kInlineBytes];
        uint32_t inlineOffsets_[kInlineEntries];
    };

    // The bytes an entry takes in a block.
    static uint64_t entryBytes(const CString& key, uint64_t valueSize);

    // Reads `count` entries of the preset stream form ([string key][u32
    // value length][value bytes] each) into `out`, all or none; `reached`
    // receives the entry the reading stopped at.
    static CError* readEntries(CInputStream& in, uint32_t count, CAudioPresetValues& out, uint32_t& reached);

    // Entries in the preset stream form, checked by the caller as
    // `readEntries` would take them: `count` entries in `size` bytes from
    // `offset` of `bytes`. `plain`: every key 7-bit and above the one before,
    // so that the stored entries are the set's entries one by one.
    struct CStored {
        std::shared_ptr<const CBuffer> bytes;
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t count = 0;
        bool plain = false;
    };
    // A set that keeps `stored` and decodes it on first use.
    static CAudioPresetValues fromStored(CStored stored);

    CAudioPresetValues() = default;
    CAudioPresetValues(const CAudioPresetValues& other);
    CAudioPresetValues(CAudioPresetValues&& other) noexcept
        : block_(other.block_.exchange(nullptr, std::memory_order_relaxed)), stored_(std::move(other.stored_))
    {
        other.stored_ = CStored();
    }
    CAudioPresetValues& operator=(const CAudioPresetValues& other);
    CAudioPresetValues& operator=(CAudioPresetValues&& other) noexcept;
    ~CAudioPresetValues();

    uint32_t count() const;
    bool isEmpty() const { return block_.load(std::memory_order_acquire) == nullptr && stored_.count == 0; }
    CIterator begin() const { return {*this, 0}; }
    CIterator end() const { return {*this, int32_t(count())}; }
    CEntry at(int32_t index) const;

    std::optional<CEntry> find(const CString& key) const;
    bool contains(const CString& key) const { return search(key) >= 0; }
    // Adds the entry, or replaces the value of the key.
    void set(const CString& key, const uint8_t* data, uint32_t size);
    void set(const CString& key, const CBuffer& value) { set(key, value.data(), value.size()); }
    // False when the key was not there.
    bool remove(const CString& key);
    void clear();

    // Bytes of the set's block (0 when empty), before the pool's rounding.
    uint32_t heldBytes() const;
    // Whether the set still holds its stored entries alone (not decoded yet).
    bool isStoredOnly() const { return stored_.bytes != nullptr && block_.load(std::memory_order_acquire) == nullptr; }

    // Whether the set keeps stored entries that are its entries one by one
    // (CStored::plain), and how many.
    bool isPlainStored() const { return stored_.bytes != nullptr && stored_.plain; }
    uint32_t storedCount() const { return stored_.count; }
    // The stored entries' bytes of a plain stored set (false otherwise).
    bool plainStoredBytes(const uint8_t*& data, uint32_t& size) const
    {
        if (!isPlainStored())
            return false;
        data = stored_.bytes->data() + stored_.offset;
        size = stored_.size;
        return true;
    }
    // Without decoding a set whose stored entries are its entries one by one
    // (CStored::plain): calls `visit` (8-bit key units, key length, value
    // bytes, value size) for each entry in order and returns true; else
    // visits nothing and returns false.
    template <typename Visit>
    bool visitStored(Visit&& visit) const;
    // The value of `key` as `find` gives it, without decoding a plain
    // stored set.
    bool findValue(const CString& key, const uint8_t*& data, uint32_t& size) const;

    bool operator==(const CAudioPresetValues& other) const;
    bool operator!=(const CAudioPresetValues& other) const { return !(*this == other); }
    void swap(CAudioPresetValues& other) noexcept
    {
        uint8_t* b = block_.load(std::memory_order_relaxed);
        block_.store(other.block_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        other.block_.store(b, std::memory_order_relaxed);
        std::swap(stored_, other.stored_);
    }

private:
    // The block, decoded from the stored entries first where it is not yet.
    const uint8_t* held() const
    {
        const uint8_t* block = block_.load(std::memory_order_acquire);
        return block != nullptr || stored_.bytes == nullptr ? block : decodeStored();
    }
    const uint8_t* decodeStored() const;
    static uint32_t storedU32(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // Index of the key's entry, or -(insertion point) - 1.
    int32_t search(const CString& key) const;
    const uint8_t* entryAt(int32_t index) const;
    uint32_t offsetAt(int32_t index) const;
    // The set with `drop` entries at `index` (0 or 1) replaced by the
    // encoded entry `added` (may be null).
    void splice(int32_t index, int32_t drop, const uint8_t* added, uint32_t addedBytes);

    // Null when empty or not decoded yet; set once by the first reader of a
    // stored set.
    mutable std::atomic<uint8_t*> block_{nullptr};
    CStored stored_;
};

template <typename Visit>
bool CAudioPresetValues::visitStored(Visit&& visit) const
{
    if (stored_.bytes == nullptr || !stored_.plain)
        return false;
    const uint8_t* at = stored_.bytes->data() + stored_.offset;
    for (uint32_t i = 0; i < stored_.count; ++i) {
        const uint32_t keyLength = storedU32(at);
        const uint8_t* key = at + 4;
        const uint8_t* value = key + keyLength + 4;
        const uint32_t size = storedU32(key + keyLength);
        visit(key, keyLength, value, size);
        at = value + size;
    }
    return true;
}

} // namespace zel
