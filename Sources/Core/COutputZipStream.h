#pragma once
// Output stream that deflates what is written to it and passes the zlib data
// to another output stream: in pieces of 32768 bytes while writing, and the
// rest in one write at close.

#include "Core/CBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CZipStream.h"

namespace zel {

class COutputZipStream : public virtual COutputStream, public virtual CZipStream {
public:
    static constexpr uint32_t kBufferSize = 32768;

    COutputZipStream();
    // Closes; a failure goes to the debug log.
    ~COutputZipStream() override;

    // Closes (finishing the data for the old target), attaches the target and
    // starts the compressor at level 0 to 9, or -1 for zlib's default.
    CError* open(COutputStream* target, int32_t level);
    CError* write(const void* data, int32_t count) override;
    // Finishes the zlib data, writes what is left and detaches the target;
    // nothing when closed.
    CError* close();

private:
    CError* flushBuffer(uint32_t used, COutputStream* target);

    CBuffer buffer_;
    COutputStream* target_ = nullptr;
};

} // namespace zel
