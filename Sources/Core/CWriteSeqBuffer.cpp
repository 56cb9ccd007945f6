/*
 * Gathers written bytes in a chain of blocks and hands them on in order, to memory, another stream
 * or standard output. `pos_` and `free_` describe the room left in the last block, and both move
 * together in `advance`. The `used` count of the last block is filled in only when `openBlock`
 * closes it, so readers go through `forEachBlock`, which computes it from `blockSize_ - free_`.
 */
#include "Core/CWriteSeqBuffer.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"

#include <cstdio>
#include <cstring>

namespace zel {

CWriteSeqBuffer::CWriteSeqBuffer() : blockSize_(kFirstBlock), free_(kFirstBlock), pos_(first_)
{
    blocks_.add(Block{first_, 0});
}

CWriteSeqBuffer::~CWriteSeqBuffer()
{
    // Block 0 is the array inside the object and must not be freed, so the loop starts at 1.
    for (int32_t i = 1; i < blocks_.count(); ++i)
        freeMem(blocks_[i].data);
}

void CWriteSeqBuffer::reset()
{
    for (int32_t i = 1; i < blocks_.count(); ++i)
        freeMem(blocks_[i].data);
    blocks_.resize(1);
    blocks_[0].used = 0;
    blockSize_ = kFirstBlock;
    free_ = kFirstBlock;
    pos_ = first_;
}

void CWriteSeqBuffer::openBlock(uint32_t atLeast)
{
    blocks_[blocks_.count() - 1].used = blockSize_ - free_;
    // The count is taken before the new block is added: blocks 2 to 6 get 2048 bytes, and from the
    // seventh on they get 32768. A request for 40000 bytes gets a block of exactly 40000.
    uint32_t size = blocks_.count() < kSmallBlockLimit ? kSmallBlock : kLargeBlock;
    if (atLeast > size)
        size = atLeast;
    uint8_t* data = static_cast<uint8_t*>(allocMemChecked(size));
    blocks_.add(Block{data, 0});
    blockSize_ = size;
    free_ = size;
    pos_ = data;
}

CError* CWriteSeqBuffer::write(const void* data, int32_t count)
{
    if (count < 1)
        return nullptr;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint32_t n = uint32_t(count);
    if (free_ < n) {
        // Fills up the current block first. With 1000 bytes used, a write of 100 puts 24 here and
        // 76 into a new block. `src` and `n` are adjusted before `advance`, which brings `free_`
        // to 0.
        std::memcpy(pos_, src, free_);
        src += free_;
        n -= free_;
        advance(free_);
        openBlock(n);
    }
    std::memcpy(pos_, src, n);
    advance(n);
    return nullptr;
}

CError* CWriteSeqBuffer::reserve(uint32_t, uint32_t worst, uint8_t*& room)
{
    // The encoder needs its room in one piece, so text is not split here as in `write`. A fresh
    // block is sure to hold 2048 bytes, so `worst` must not exceed that. `pos_` stays put until
    // `advance` is called for the bytes really produced.
    if (free_ < worst)
        openBlock(0); // the few bytes left stay empty
    room = pos_;
    return nullptr;
}

CError* CWriteSeqBuffer::writeText(const char* text, bool withTerminator)
{
    return encodeText(text, withTerminator, *this);
}

CError* CWriteSeqBuffer::writeText(const uint32_t* text, bool withTerminator)
{
    return encodeText(text, withTerminator, *this);
}

// Calls fn(data, used) for every block in order, the current one last.
template<typename Fn> void CWriteSeqBuffer::forEachBlock(Fn fn) const
{
    const int32_t last = blocks_.count() - 1;
    for (int32_t i = 0; i < last; ++i)
        fn(blocks_[i].data, blocks_[i].used);
    fn(blocks_[last].data, blockSize_ - free_);
}

uint32_t CWriteSeqBuffer::getSize() const
{
    // Keeps the low 32 bits, so the result wraps once the total reaches 4 GiB.
    return uint32_t(getSize64());
}

uint64_t CWriteSeqBuffer::getSize64() const
{
    uint64_t total = 0;
    forEachBlock([&](const uint8_t*, uint32_t used) { total += used; });
    return total;
}

void CWriteSeqBuffer::copyTo(void* destination) const
{
    uint8_t* dst = static_cast<uint8_t*>(destination);
    forEachBlock([&](const uint8_t* data, uint32_t used) {
        if (used > 0)
            std::memcpy(dst, data, used);
        dst += used;
    });
}

void CWriteSeqBuffer::detachData(CBuffer& out)
{
    out.setSize(getSize());
    copyTo(out.data());
    reset();
}

CError* CWriteSeqBuffer::writeTo(COutputStream& out) const
{
    CError* error = nullptr;
    forEachBlock([&](const uint8_t* data, uint32_t used) {
        // After the first failure the remaining blocks are visited but not written.
        if (error == nullptr)
            error = out.write(data, int32_t(used));
    });
    return error ? CError::add(error, ZEL_HERE) : nullptr;
}

void CWriteSeqBuffer::writeToStdout() const
{
    forEachBlock([](const uint8_t* data, uint32_t used) { std::fwrite(data, 1, used, stdout); });
}

} // namespace zel
