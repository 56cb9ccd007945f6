#pragma once
// The string table of a loaded product-data tree: one framework string per
// index of the compiled pool. Shared by the loader and every template record
// made from the tree and counted by them; freed with its last reference. The
// count is not atomic: a tree and its templates are used by one thread at a
// time.

#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

class CStringTable : public CZelMemAllocator {
public:
    // A new table holding one reference.
    static CStringTable* create() { return new CStringTable(); }
    void addRef() { ++refCount_; }
    // Drops one reference; the table (with the pool it owns) goes with the last.
    void release();

    // Uses a pool that lies in memory outliving the table (a built-in tree).
    CError* usePool(const uint8_t* pool, uint32_t poolSize, uint32_t count);
    // Frees a pool the table owns and gives room for a new one of `size` bytes,
    // which the caller fills and then hands to `indexOwnedPool`.
    uint8_t* allocPool(uint32_t size);
    CError* indexOwnedPool(uint32_t poolSize, uint32_t count);

    // The string of an index; null beyond the table.
    const CString* find(uint32_t index) const
    {
        return index < uint32_t(strings_.count()) ? strings_.item(int32_t(index)) : nullptr;
    }
    int32_t count() const { return count_; }
    int32_t refCount() const { return refCount_; }
    bool isPoolBorrowed() const { return poolBorrowed_ != 0; }
    const uint8_t* pool() const { return pool_; }

private:
    CStringTable() = default;
    ~CStringTable();
    // Builds the strings from the pool's offset table, checking that each
    // offset and string lies in the pool.
    CError* index(uint32_t poolSize, uint32_t count);
    void freeOwnedPool();

    // Fields in record order.
    int32_t refCount_ = 1;
    int32_t count_ = 0;
    const uint8_t* pool_ = nullptr;
    uint32_t poolBorrowed_ = 0;
    CStringArray strings_;
};

} // namespace zel
