#pragma once
// Builds one interface message, [string name][payload], and flattens it into
// the buffer handed to a connector. Fields are written in the order of the
// calls; records with writers of their own (change records, presets) write to
// `stream()` and hand their result to `keep`. A failed write does not stop
// the message: the first error is written to the debug log by `finish`, and
// the message goes out as far as it was written.
//
// The first 256 bytes are staged inside the writer with fixed-size copies;
// longer messages continue in a sequence buffer (whose first 1024 bytes are
// inside the writer as well). So a writer on the stack builds the usual
// message without allocating, and `finish` holds messages of at most 64
// bytes in the buffer's inline area.
//
// Any thread; one writer per message.

#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace zel {

class CBuffer;
class CError;
class CString;
struct CAudioParamChange;

class CParamMessageWriter : private COutputStream {
public:
    static constexpr uint32_t kStageBytes = 256;

    // Starts a message with its name, one of the name constants (ASCII).
    explicit CParamMessageWriter(const char* name);
    ~CParamMessageWriter() override;
    CParamMessageWriter(const CParamMessageWriter&) = delete;
    CParamMessageWriter& operator=(const CParamMessageWriter&) = delete;

    CParamMessageWriter& u32(uint32_t value) { return put(value); }
    CParamMessageWriter& i32(int32_t value) { return put(value); }
    CParamMessageWriter& f64(double value) { return put(value); }
    // A flag: a u32 holding the low byte of the value.
    CParamMessageWriter& flag(uint32_t value) { return u32(value & 0xFFu); }
    CParamMessageWriter& string(const CString& text);
    // A change record in its stream form (CAudioParamChange::write): float
    // records are copied in directly, the others (and invalid ones, whose
    // refusal is kept) go through the record's own writer.
    CParamMessageWriter& change(const CAudioParamChange& record);

    // Where records with writers of their own go.
    COutputStream& stream() { return *this; }
    // Keeps the first error of such a writer for `finish`.
    CParamMessageWriter& keep(CError* error);

    // Bytes written so far.
    uint32_t size() const { return bytes_ ? bytes_->getSize() : staged_; }
    // Moves the message into `out` and starts an empty one (without a name);
    // a kept error is logged and released.
    void finish(CBuffer& out);

private:
    CError* write(const void* data, int32_t count) override;

    template<typename T> CParamMessageWriter& put(T value)
    {
        if (!bytes_ && staged_ + sizeof(T) <= kStageBytes) {
            std::memcpy(stage_ + staged_, &value, sizeof(T));
            staged_ += uint32_t(sizeof(T));
        } else {
            append(&value, uint32_t(sizeof(T)));
        }
        return *this;
    }
    void append(const void* data, uint32_t count);

    uint32_t staged_ = 0;
    CError* error_ = nullptr;
    uint8_t stage_[kStageBytes];
    std::optional<CWriteSeqBuffer> bytes_; // where a message beyond the stage continues
};

} // namespace zel
