#pragma once
// The record of a run-time template, owned by its holder object: the class
// tag to instantiate and the template's body in compiled form (a u32 class-tag
// index, then one object element: the attributes and children), with a
// counted reference to the string table of the product data it came from.
// A body of a built-in tree is used where it lies (that memory lives as long
// as the process); any other body is copied into the record.

#include "Core/CBuffer.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CObject;
class CStringTable;

// Marks the body of a template holder as being read on this thread while it
// lives (nested reads stack up), so that an element of that template inside
// its own body can be refused instead of being built forever.
class CTemplateBodyRead {
public:
    explicit CTemplateBodyRead(const CObject* holder);
    CTemplateBodyRead(const CTemplateBodyRead&) = delete;
    CTemplateBodyRead& operator=(const CTemplateBodyRead&) = delete;
    ~CTemplateBodyRead();

    // Whether the body of `holder` is being read on this thread.
    static bool isReading(const CObject* holder);

private:
    const CObject* holder_;
    const CTemplateBodyRead* outer_;
};

class CTemplateRecord : public CZelMemAllocator {
public:
    CTemplateRecord() = default;
    CTemplateRecord(const CTemplateRecord&) = delete;
    CTemplateRecord& operator=(const CTemplateRecord&) = delete;
    // Releases the string-table reference; the own copy goes with the record.
    ~CTemplateRecord();

    // Takes a reference to `table` and the body: pointed at when `inPlace`,
    // else copied.
    void setBody(CStringTable* table, const uint8_t* bytes, uint32_t size, bool inPlace);

    // Fields in record order.
    CBuffer ownBody;
    uint8_t inPlace = 0;
    const uint8_t* body = nullptr;
    CString classTag;
    CStringTable* stringTable = nullptr;
    // The body's length, so that reading it stays inside it.
    uint32_t bodySize = 0;
};

} // namespace zel
