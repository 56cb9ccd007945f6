#pragma once
// Buffered output: stages writes in 32768 bytes in front of another output
// stream (a file, as a rule), so that many small writes reach it as few large
// ones; a write larger than the buffer goes straight through.
// Order of use: open, writes, flush; then open again or destroy. The target
// must stay valid while bytes may be staged, up to the destructor, which
// flushes.

#include "Core/CBuffer.h"
#include "Core/COutputStream.h"

namespace zel {

class COutputBufStream : public COutputStream {
public:
    static constexpr uint32_t kBufferSize = 32768;

    COutputBufStream() = default;
    ~COutputBufStream() override;
    COutputBufStream(const COutputBufStream&) = delete;
    COutputBufStream& operator=(const COutputBufStream&) = delete;

    // Fails while bytes for an earlier target are still staged.
    CError* open(COutputStream* target);
    // Hands the staged bytes to the target.
    CError* flush();

    CError* write(const void* data, int32_t count) override;
    CError* writeText(const char* text, bool withTerminator) override;
    CError* writeText(const uint32_t* text, bool withTerminator) override;

private:
    friend class COutputStream;

    // Text encoder sink: hands the staged bytes on when fewer than `worst`
    // bytes of room are left.
    CError* reserve(uint32_t exact, uint32_t worst, uint8_t*& room);
    void advance(uint32_t n) { used_ += int32_t(n); }
    CError* checkOpen();

    COutputStream* target_ = nullptr;
    CBuffer buffer_;
    int32_t used_ = 0;
};

} // namespace zel
