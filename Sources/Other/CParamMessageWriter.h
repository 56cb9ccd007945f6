#pragma once
// Builds one interface message, [string name][payload], and flattens it into
// the buffer handed to a connector. Fields are written in the order of the
// calls; records with writers of their own (change records, presets) write to
// `stream()` and hand their result to `keep`. A failed write does not stop
// the message: the first error is written to the debug log by `finish`, and
// the message goes out as far as it was written.
//
// The first 1024 bytes are built inside the object, so a writer on the stack
// builds the usual message without allocating; `finish` holds messages of at
// most 64 bytes in the buffer's inline area.
//
// Any thread; one writer per message.

#include "Core/CWriteSeqBuffer.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CError;
class COutputStream;
class CString;

class CParamMessageWriter {
public:
    // Starts a message with its name, one of the name constants (ASCII).
    explicit CParamMessageWriter(const char* name);
    ~CParamMessageWriter();
    CParamMessageWriter(const CParamMessageWriter&) = delete;
    CParamMessageWriter& operator=(const CParamMessageWriter&) = delete;

    CParamMessageWriter& u32(uint32_t value);
    CParamMessageWriter& i32(int32_t value);
    CParamMessageWriter& f64(double value);
    // A flag: a u32 holding the low byte of the value.
    CParamMessageWriter& flag(uint32_t value) { return u32(value & 0xFFu); }
    CParamMessageWriter& string(const CString& text);

    // Where records with writers of their own go.
    COutputStream& stream() { return bytes_; }
    // Keeps the first error of such a writer for `finish`.
    CParamMessageWriter& keep(CError* error);

    // Bytes written so far.
    uint32_t size() const { return bytes_.getSize(); }
    // Moves the message into `out` and starts an empty one (without a name);
    // a kept error is logged and released.
    void finish(CBuffer& out);

private:
    CWriteSeqBuffer bytes_;
    CError* error_ = nullptr;
};

} // namespace zel
