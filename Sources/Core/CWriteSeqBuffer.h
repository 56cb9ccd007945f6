#pragma once
// Output stream into a chain of memory blocks: the first 1024 bytes inside the
// object, then pooled blocks of 2048 bytes (up to six blocks in all) and of
// 32768 bytes, or one block of a larger single write. Written bytes never move,
// so messages, records and strings are built without knowing their size first.
// Its writers cannot fail.

#include "Core/CArray.h"
#include "Core/COutputStream.h"

#include <cstdint>

namespace zel {

class CBuffer;

class CWriteSeqBuffer : public CZelMemAllocator, public COutputStream {
public:
    static constexpr uint32_t kFirstBlock = 1024;
    static constexpr uint32_t kSmallBlock = 2048;
    static constexpr uint32_t kLargeBlock = 32768;
    static constexpr int32_t kSmallBlockLimit = 6;

    CWriteSeqBuffer();
    ~CWriteSeqBuffer() override;
    CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
    CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

    CError* write(const void* data, int32_t count) override;
    CError* writeText(const char* text, bool withTerminator) override;
    CError* writeText(const uint32_t* text, bool withTerminator) override;

    // Total number of bytes written.
    uint32_t getSize() const;
    // The same, also past 4 GiB.
    uint64_t getSize64() const;
    // Copies everything into out, then resets.
    void detachData(CBuffer& out);
    // Writes everything to out, one write per block (the current block's used
    // part also when empty); the buffer is unchanged.
    CError* writeTo(COutputStream& out) const;
    // Releases every block but the first: the state of a new buffer.
    void reset();
    // Copies everything to destination, which holds getSize() bytes.
    void copyTo(void* destination) const;
    // Writes everything to the process's standard output.
    void writeToStdout() const;

    // Number of blocks in use (the first included).
    int32_t blockCount() const { return blocks_.count(); }

private:
    friend class COutputStream;

    // Text encoder sink: room for `worst` bytes in the current block.
    CError* reserve(uint32_t exact, uint32_t worst, uint8_t*& room);
    void advance(uint32_t n)
    {
        free_ -= n;
        pos_ += n;
    }

    struct Block {
        uint8_t* data;
        uint32_t used;
    };

    // Closes the current block and appends one of at least `atLeast` bytes.
    void openBlock(uint32_t atLeast);
    template<typename Fn> void forEachBlock(Fn fn) const;

    uint32_t blockSize_;
    uint32_t free_;
    uint8_t* pos_;
    CArray<Block, 4> blocks_;
    uint8_t first_[kFirstBlock];
};

} // namespace zel
