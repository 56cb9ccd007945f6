#pragma once
// Input stream that inflates zlib data read from another input stream. It
// reads its source ahead in pieces of up to 32768 bytes, so the source's
// position after a record is past everything taken, not just the record.

#include "Core/CBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CZipStream.h"

namespace zel {

class CInputZipStream : public virtual CInputStream, public virtual CZipStream {
public:
    static constexpr uint32_t kBufferSize = 32768;

    CInputZipStream();
    // Closes; a failure goes to the debug log.
    ~CInputZipStream() override;

    // Closes, attaches the source (which must outlive the stream or the next
    // close), reads the first compressed bytes and starts the decompressor.
    // On failure the stream is left closed.
    CError* open(CInputStream* source);
    // Delivers exactly count decompressed bytes.
    CError* read(void* destination, int32_t count) override;
    // Reads on to the end of the compressed data, which must follow without
    // a further decompressed byte and with a matching Adler-32 trailer: a
    // record that was read whole proves here that it was stored undamaged.
    CError* finish();
    // Ends the decompressor and detaches the source; nothing when closed.
    CError* close();

private:
    CError* fill();
    // One call of the decompressor into the output space zs_ names, the input
    // refilled first when used up; notes the end of the data.
    CError* inflateStep();

    CBuffer buffer_;
    CInputStream* source_ = nullptr;
    bool ended_ = false; // the decompressor has reported the end of the data
};

} // namespace zel
