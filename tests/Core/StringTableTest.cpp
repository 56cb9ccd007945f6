/*
 * Tests a string table over pools cut out of a compiled tree that was just written, so the pool
 * layout comes from the real writer. One test looks up strings in a borrowed pool and in pools the
 * table owns, and follows the reference count down to the last release. The other damages the
 * count, an offset or the size and expects an error.
 */
#include "Core/CCompiledTree.h"
#include "Core/CStringTable.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

// The pool of a compiled tree with the strings "", "größe", "a".
std::vector<uint8_t> poolOf(uint32_t& count, uint32_t& poolSize)
{
    CCompiledTree tree;
    tree.root.attributes = {{"größe", "a"}};
    std::vector<uint8_t> bytes;
    EXPECT_OK(tree.write(bytes));
    // The written tree begins with two 32-bit values, the string count and the pool size; the pool
    // follows at byte 8.
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(&poolSize, bytes.data() + 4, 4);
    return std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 8 + poolSize);
}

TEST(StringTable, BorrowedAndOwnedPools)
{
    uint32_t count = 0;
    uint32_t size = 0;
    const std::vector<uint8_t> pool = poolOf(count, size);
    ASSERT_EQ(count, 3u);

    CStringTable* borrowed = CStringTable::create();
    ASSERT_OK(borrowed->usePool(pool.data(), size, count));
    EXPECT_TRUE(borrowed->isPoolBorrowed());
    // Borrowing keeps the caller's pointer, so the pool vector must outlive the table.
    EXPECT_EQ(borrowed->pool(), pool.data());
    EXPECT_EQ(borrowed->count(), 3);
    EXPECT_TRUE(borrowed->find(0)->isEmpty());
    EXPECT_EQ(*borrowed->find(1), CString::fromUtf8("größe"));
    EXPECT_EQ(borrowed->find(1)->length(), 5u);
    EXPECT_EQ(*borrowed->find(2), "a");
    EXPECT_EQ(borrowed->find(3), nullptr);

    // references: the table lives until the last one goes (ASan sees a leak
    // or a double free otherwise)
    borrowed->addRef();
    EXPECT_EQ(borrowed->refCount(), 2);
    borrowed->release();
    EXPECT_EQ(borrowed->refCount(), 1);
    borrowed->release();

    CStringTable* owned = CStringTable::create();
    // Both rounds use the same table, so indexing again must replace the previous pool. In the
    // larger block the bytes behind the copied pool stay zero.
    for (uint32_t bytes : {size, 5000u}) { // pooled, then a system-heap block
        uint8_t* room = owned->allocPool(bytes);
        std::memset(room, 0, bytes);
        std::memcpy(room, pool.data(), size);
        ASSERT_OK(owned->indexOwnedPool(bytes, count));
        EXPECT_FALSE(owned->isPoolBorrowed());
        EXPECT_EQ(*owned->find(2), "a");
    }
    owned->release();
}

TEST(StringTable, RefusesOffsetsOutsideThePool)
{
    uint32_t count = 0;
    uint32_t size = 0;
    std::vector<uint8_t> pool = poolOf(count, size);

    struct Case {
        const char* what;
        uint32_t count;
        uint32_t offset1;
        uint32_t poolSize;
        const char* message;
    };
    const Case cases[] = {
        {"offset table longer than the pool", 20, 0, size, "Malformed string table (20 strings in a pool of"},
        {"offset beyond the pool", count, size, size, "(string 1 at offset"},
        {"string without its NUL", count, 0, size - 1, "outside the pool"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = pool;
        // The pool starts with 4-byte offsets, so string 1 has its entry at byte 4. Zero in the
        // case means the entry is left as it was.
        if (c.offset1 != 0)
            std::memcpy(p.data() + 4, &c.offset1, 4);
        CStringTable* t = CStringTable::create();
        CError* e = t->usePool(p.data(), c.poolSize, c.count);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_NE(e->message().toStdString().find(c.message), std::string::npos) << e->message().toStdString();
        // A refused pool leaves nothing to look up, not even string 0, whose offset was not
        // changed.
        EXPECT_EQ(t->find(0), nullptr);
        CError::release(e);
        t->release();
    }
}

} // namespace
