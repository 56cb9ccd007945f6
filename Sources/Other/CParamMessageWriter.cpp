#include "Other/CParamMessageWriter.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <cstring>

namespace zel {

CParamMessageWriter::CParamMessageWriter(const char* name)
{
    const uint32_t n = uint32_t(std::strlen(name));
    bytes_.writeU32(n);
    bytes_.write(name, int32_t(n));
}

CParamMessageWriter::~CParamMessageWriter()
{
    CError::release(error_);
}

CParamMessageWriter& CParamMessageWriter::u32(uint32_t value)
{
    return keep(bytes_.writeU32(value));
}

CParamMessageWriter& CParamMessageWriter::i32(int32_t value)
{
    return keep(bytes_.writeI32(value));
}

CParamMessageWriter& CParamMessageWriter::f64(double value)
{
    return keep(bytes_.writeF64(value));
}

CParamMessageWriter& CParamMessageWriter::string(const CString& text)
{
    return keep(bytes_.writeString(text));
}

CParamMessageWriter& CParamMessageWriter::keep(CError* error)
{
    if (error == nullptr)
        return *this;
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
    bytes_.detachData(out);
}

} // namespace zel
