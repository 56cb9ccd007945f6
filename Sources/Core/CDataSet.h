#pragma once
// Base of objects whose whole state is one serialized byte stream (the image
// set and the font): the concrete class reads and writes the stream, this
// class gets it from a named resource (built in, or a file), from memory, or
// puts it into a file or a buffer.

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CError;
class CInputStream;
class COutputStream;
class CString;

class CDataSet : public CCheckedObject {
public:
    // Four letters of the concrete class as the u32 read from them ("imgs").
    virtual uint32_t getTypeCode() const = 0;
    // Replaces the state with what the stream holds.
    virtual CError* read(CInputStream& in) = 0;
    virtual CError* write(COutputStream& out) = 0;

    // The built-in resource of that name, else the file; an open failure
    // comes back before read is called.
    CError* load(const CString& name);
    // The buffer must stay unchanged until this returns.
    CError* loadFromMemory(const CBuffer& bytes);
    // Rewrites the file (created when missing). The old file is replaced only
    // when everything was written: on any failure it stays as it was.
    CError* save(const CString& name);
    // Everything write produces; out is unchanged on failure.
    CError* toBuffer(CBuffer& out);
};

} // namespace zel
