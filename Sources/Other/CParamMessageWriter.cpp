/*
 * Collects a message in a fixed stage and moves on to a sequence buffer once a field no longer
 * fits. The writer is itself the output stream, so records that write themselves reach the same
 * append as plain fields and the bytes stay in call order. Errors do not come back through the
 * chained calls: keep holds the first one until finish logs it or the destructor releases it.
 */
#include "Other/CParamMessageWriter.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

CParamMessageWriter::CParamMessageWriter(const char* name)
{
    // The length leaves out the terminating zero; readName takes this count first.
    const uint32_t n = uint32_t(std::strlen(name));
    put(n);
    append(name, n);
}

CParamMessageWriter::~CParamMessageWriter()
{
    CError::release(error_);
}

CError* CParamMessageWriter::write(const void* data, int32_t count)
{
    if (count > 0)
        append(data, uint32_t(count));
    return nullptr;
}

void CParamMessageWriter::append(const void* data, uint32_t count)
{
    // staged_ never exceeds kStageBytes, so the subtraction cannot wrap, whereas adding a huge
    // count to staged_ could.
    if (!bytes_ && count <= kStageBytes - staged_) {
        // Most fields are one number: copies of a fixed size, not a call.
        uint8_t* to = stage_ + staged_;
        if (count == 4)
            std::memcpy(to, data, 4);
        else if (count == 8)
            std::memcpy(to, data, 8);
        else
            std::memcpy(to, data, count);
        staged_ += count;
        return;
    }
    // A field is never split: with 250 bytes staged, an 8-byte field does not fit, so the 250
    // bytes are copied over first and the field follows them whole.
    if (!bytes_) {
        bytes_.emplace();
        bytes_->write(stage_, int32_t(staged_));
    }
    bytes_->write(data, int32_t(count));
}

CParamMessageWriter& CParamMessageWriter::string(const CString& text)
{
    return keep(writeString(text));
}

CParamMessageWriter& CParamMessageWriter::change(const CAudioParamChange& record)
{
    if (!record.isWellFormed() || record.layout.holdsItems())
        return keep(record.write(*this));
    // The fields of the record's stream form, little-endian as written here.
    const int32_t header[8] = {record.group,
                               record.firstElement,
                               record.elementCount,
                               record.setCount ? 1 : 0,
                               record.layout.elementSize,
                               int32_t(record.layout.dataType),
                               record.layout.singleGroup ? 1 : 0,
                               record.layout.singleElement ? 1 : 0};
    for (int32_t field : header)
        put(field); // fixed-size copies, as for any number
    // Three elements of size 2 give 6 doubles, 48 bytes after the 32-byte header; with no elements
    // only the header is written.
    const uint32_t doubles = uint32_t(record.elementCount) * uint32_t(record.layout.elementSize);
    if (doubles == 1)
        put(record.values[0]); // the common one-value update
    else if (doubles > 0)
        append(record.values, doubles * 8u);
    return *this;
}

CParamMessageWriter& CParamMessageWriter::keep(CError* error)
{
    if (error == nullptr)
        return *this;
    // The error passed in is owned here either way: it is stored if it is the first, otherwise
    // released.
    if (error_ == nullptr)
        error_ = CError::add(error, ZEL_HERE);
    else
        CError::release(error);
    return *this;
}

void CParamMessageWriter::finish(CBuffer& out)
{
    if (error_ != nullptr) {
        CError::logAndRelease(error_);
        error_ = nullptr;
    }
    if (bytes_) {
        bytes_->detachData(out);
        // While bytes_ is set every field bypasses the stage, so it must be reset for the next
        // message to start there.
        bytes_.reset();
    } else {
        out.assign(stage_, staged_);
    }
    staged_ = 0;
}

} // namespace zel
