/*
 * Keeps a run of bytes either in the object's inline array or in a heap block it owns.
 * changeSize() leaves the choice of storage to arrayChangeStorage(), and release() frees the block
 * unless it is the inline array. A buffer that never had a size has a null data_.
 */
#include "Core/CBuffer.h"

#include "Core/CMemPool.h"
#include "Platform/FreshPages.h"

#include <cstring>

namespace zel {

void CBuffer::changeSize(uint32_t n)
{
    if (data_ == nullptr && n == 0)
        return;
    data_ = static_cast<uint8_t*>(arrayChangeStorage(data_, inline_, int32_t(size_), int32_t(n), 1, kInline));
    size_ = n;
}

void CBuffer::setSizeInLargePages(uint32_t n)
{
    // A block of that size in large pages already (read again): kept.
    if (n == size_ && n > kInline && reinterpret_cast<uintptr_t>(data_) % kLargePageBytes == kLargePagedOffset)
        return;
    // The old content is dropped first, which also leaves data_ null when no large-page block is
    // obtained; that null leads to changeSize() below.
    release();
    if (n > kInline)
        data_ = static_cast<uint8_t*>(allocLargePagedMem(n));
    if (data_ == nullptr)
        changeSize(n);
    size_ = n;
}

void CBuffer::assign(const void* bytes, uint32_t n)
{
    setSize(n);
    if (n > 0)
        std::memmove(data_, bytes, n);
}

void CBuffer::append(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    uint32_t old = size_;
    // bytes may point into this buffer: remember the offset across the resize
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    bool inside = data_ != nullptr && src >= data_ && src < data_ + size_;
    size_t offset = inside ? size_t(src - data_) : 0;
    resize(old + n);
    std::memmove(data_ + old, inside ? data_ + offset : src, n);
}

bool CBuffer::operator==(const CBuffer& other) const
{
    // The size test comes first because empty buffers may hold null pointers, which memcmp must
    // not be given.
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

// Overwrites data_ without freeing it, so the caller must have released its own block before.
void CBuffer::takeFrom(CBuffer& other)
{
    // Inline bytes have to be copied, since the pointer would lead into the other object; a heap
    // block simply changes owner.
    if (other.data_ == other.inline_) {
        std::memcpy(inline_, other.inline_, other.size_);
        data_ = inline_;
    } else {
        data_ = other.data_;
    }
    size_ = other.size_;
    // Without this the source's destructor would free the block now owned here.
    other.data_ = nullptr;
    other.size_ = 0;
}

void CBuffer::release()
{
    if (data_ != nullptr && data_ != inline_)
        freeMem(data_);
    data_ = nullptr;
    size_ = 0;
}

const CBuffer& CBuffer::empty()
{
    static const CBuffer emptyBuffer{};
    return emptyBuffer;
}

} // namespace zel
