#pragma once
// Byte buffer with a 64-byte inline area; larger contents live in a pooled
// block (a large block above 4080 bytes). The whole size is in use.

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CBuffer {
public:
    static constexpr uint32_t kInline = 64;

    CBuffer() = default;
    explicit CBuffer(uint32_t size) { setSize(size); }
    CBuffer(const void* bytes, uint32_t size) { assign(bytes, size); }
    CBuffer(const CBuffer& other) { assign(other.data_, other.size_); }
    CBuffer(CBuffer&& other) noexcept { takeFrom(other); }
    CBuffer& operator=(const CBuffer& other)
    {
        if (this != &other)
            assign(other.data_, other.size_);
        return *this;
    }
    CBuffer& operator=(CBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~CBuffer() { release(); }

    // New size; the contents are not kept.
    void setSize(uint32_t n) { changeSize(n); }
    // The same in a block of whole large pages (allocLargePagedMem), for a
    // long content written once and kept; where the heap refuses such a
    // block, in a block of its own as setSize gives.
    void setSizeInLargePages(uint32_t n);
    // New size keeping the contents up to the smaller size.
    void resize(uint32_t n) { changeSize(n); }
    void assign(const void* bytes, uint32_t n);
    void append(const void* bytes, uint32_t n);
    // Size 0; the storage stays.
    void clear() { size_ = 0; }

    uint32_t size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    bool usesInline() const { return data_ == inline_; }
    uint8_t& operator[](uint32_t i) { return data_[i]; }
    const uint8_t& operator[](uint32_t i) const { return data_[i]; }
    bool operator==(const CBuffer& other) const;

    // The process-wide empty buffer (size 0), for "no data".
    static const CBuffer& empty();

private:
    void changeSize(uint32_t n);
    void takeFrom(CBuffer& other);
    void release();

    uint32_t size_ = 0;
    uint8_t* data_ = nullptr;
    uint8_t inline_[kInline];
};

} // namespace zel
