#pragma once
// A compiled record printed back as its source, with plain values. Each
// preset names the hierarchy most of its keys share (the definition's full
// name without "." and the key); an entry whose definition lies elsewhere
// names it with `def`, and an entry whose definition the product does not
// declare is written as undeclared (plain floats of one component only).
// A record the source form cannot express (trailing bytes, texts holding a
// value separator, raw bytes, empty groups) is refused with the reason.
//
// Main thread only.

#include "Core/CBuffer.h"
#include "Core/CError.h"

#include <cstdint>
#include <string>

namespace zel {

class CPresetDefinitions;

class CPresetDump {
public:
    static CError* dump(uint32_t blockId, const CBuffer& payload, const CPresetDefinitions& definitions,
                        std::string& xml);
};

} // namespace zel
