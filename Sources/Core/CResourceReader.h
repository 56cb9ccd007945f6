#pragma once
// Reader of a named resource: the built-in blob of that exact name, read in
// place from memory (CMemoryReaderStatic), or else the file of that name
// (CFileReader; a relative name is relative to the working directory). Every
// stream operation forwards to the reader that open created.

#include "Core/CPosInputStream.h"

namespace zel {

class CString;

class CResourceReader : public CPosInputStream {
public:
    CResourceReader() = default;
    ~CResourceReader() override;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;

    // Releases the current reader, then opens the name. A failed file open
    // keeps its file reader until the next open.
    CError* open(const CString& name);

    // Built-in blobs are offered in place, files are not.
    const uint8_t* getMemoryPointer() override;
    CError* skip(int32_t count) override;
    CError* read(void* destination, int32_t count) override;
    CError* readPartial(void* destination, uint32_t& count) override;
    int64_t getRemaining() override;
    CError* getPosition(int64_t& position) override;
    CError* setPosition(int64_t position) override;
    CError* getSize(int64_t& size) override;

private:
    // The inner reader, or an error record when none was opened.
    CError* notOpen() const;
    static CError* passOn(CError* error);

    CPosInputStream* inner_ = nullptr;
};

} // namespace zel
