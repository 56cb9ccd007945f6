#pragma once
// Input stream with a position and a size.

#include "Core/CInputStream.h"
#include "Core/CPosStream.h"

namespace zel {

class CPosInputStream : public CInputStream, public virtual CPosStream {
public:
    ~CPosInputStream() override;

    // Size minus position; -1 when either cannot be taken (a pipe).
    int64_t getRemaining() override;
};

} // namespace zel
