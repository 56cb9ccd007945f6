#pragma once
// Output stream with a position and a size.

#include "Core/COutputStream.h"
#include "Core/CPosStream.h"

namespace zel {

class CPosOutputStream : public COutputStream, public virtual CPosStream {};

} // namespace zel
