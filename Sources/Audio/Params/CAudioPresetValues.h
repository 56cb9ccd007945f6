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
// Not synchronised: written on one thread at a time (main thread, or the
// worker that decodes a bank list before handing it over); a set that is
// shared (a bank's held presets) is only read, from any thread.

#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <cstdint>
#include <optional>

namespace zel {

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

    CAudioPresetValues() = default;
    CAudioPresetValues(const CAudioPresetValues& other);
    CAudioPresetValues(CAudioPresetValues&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CAudioPresetValues& operator=(const CAudioPresetValues& other);
    CAudioPresetValues& operator=(CAudioPresetValues&& other) noexcept;
    ~CAudioPresetValues();

    uint32_t count() const;
    bool isEmpty() const { return block_ == nullptr; }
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

    bool operator==(const CAudioPresetValues& other) const;
    bool operator!=(const CAudioPresetValues& other) const { return !(*this == other); }
    void swap(CAudioPresetValues& other) noexcept
    {
        uint8_t* b = block_;
        block_ = other.block_;
        other.block_ = b;
    }

private:
    // Index of the key's entry, or -(insertion point) - 1.
    int32_t search(const CString& key) const;
    const uint8_t* entryAt(int32_t index) const;
    uint32_t offsetAt(int32_t index) const;
    // The set with `drop` entries at `index` (0 or 1) replaced by the
    // encoded entry `added` (may be null).
    void splice(int32_t index, int32_t drop, const uint8_t* added, uint32_t addedBytes);

    uint8_t* block_ = nullptr; // null when empty
};

} // namespace zel
