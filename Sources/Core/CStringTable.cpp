/*
 * Turns a compiled pool into an array of strings. The pool begins with one 4-byte offset per
 * string, counted from the pool's start and leading to a zero-terminated UTF-8 text. A borrowed
 * pool goes through usePool in one call; an owned one needs allocPool, then filling, then
 * indexOwnedPool.
 */
#include "Core/CStringTable.h"

#include <cstring>

namespace zel {

void CStringTable::release()
{
    if (--refCount_ == 0)
        delete this;
}

CStringTable::~CStringTable()
{
    freeOwnedPool();
}

void CStringTable::freeOwnedPool()
{
    if (pool_ != nullptr && !poolBorrowed_)
        freeMem(const_cast<uint8_t*>(pool_));
    // Cleared so that a later call, such as the destructor's, does not free the same block twice.
    pool_ = nullptr;
}

CError* CStringTable::usePool(const uint8_t* pool, uint32_t poolSize, uint32_t count)
{
    freeOwnedPool();
    pool_ = pool;
    poolBorrowed_ = 1;
    if (CError* e = index(poolSize, count))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

uint8_t* CStringTable::allocPool(uint32_t size)
{
    freeOwnedPool();
    // pooled up to 4080 bytes, the system heap beyond
    uint8_t* pool = static_cast<uint8_t*>(allocMemChecked(size == 0 ? 1 : size));
    pool_ = pool;
    poolBorrowed_ = 0;
    return pool;
}

CError* CStringTable::indexOwnedPool(uint32_t poolSize, uint32_t count)
{
    if (CError* e = index(poolSize, count))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

CError* CStringTable::index(uint32_t poolSize, uint32_t count)
{
    strings_.clear();
    count_ = 0;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. Passing also keeps count below 2^30, so the casts to int32_t hold.
    if (uint64_t(count) * 4 > poolSize)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CStringTable_index_Malformed Malformed string table (%1 strings in a pool of %2 "
                           "bytes).",
                           CString::fromInt64(count), CString::fromInt64(poolSize));
    strings_.resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, pool_ + 4 * size_t(i), 4); // little-endian host
        // The offset is tested first, so that poolSize - offset cannot wrap. memchr then proves
        // that a zero byte follows inside the pool, which keeps setUtf8 from reading past its end.
        if (offset >= poolSize || std::memchr(pool_ + offset, 0, poolSize - offset) == nullptr) {
            // A failed table keeps no strings, so find returns null for every index, and count_ is
            // still 0.
            strings_.clear();
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CStringTable_index_BadOffset Malformed string table (string %1 at offset %2 "
                               "outside the pool of %3 bytes).",
                               CString::fromInt64(i), CString::fromInt64(offset), CString::fromInt64(poolSize));
        }
        strings_[int32_t(i)].setUtf8(reinterpret_cast<const char*>(pool_ + offset));
    }
    count_ = int32_t(count);
    return nullptr;
}

} // namespace zel
