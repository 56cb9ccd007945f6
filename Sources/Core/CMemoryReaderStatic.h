#pragma once
// Memory reader over bytes that live as long as the process (the built-in
// resources): it offers them in place through getMemoryPointer, so readers
// such as the KRUN block decode straight from the resource without a copy.

#include "Core/CMemoryReader.h"

namespace zel {

class CMemoryReaderStatic : public CMemoryReader {
public:
    using CMemoryReader::CMemoryReader;

    // The next unread byte; null at the end.
    const uint8_t* getMemoryPointer() override { return position_ < size_ ? data_ + position_ : nullptr; }
};

} // namespace zel
