#pragma once
// The readable XML source of a preset record, compiled into the payload of
// one compressed block. The root element is the record, its "record"
// attribute the block identifier:
//
//   <bank record="abnk" name="Bank" hierarchy="plugin.modMain" remap="plugin=audio">
//     <preset name="v03a:Default">
//       <value key="modZDR33.eq-params.freq" text="126,700,4.9k"/>
//       <value key="modZDR33.outgain" plain="1"/>
//     </preset>
//   </bank>
//   <list record="alst"> <bank name="" ...> ... </bank> ... </list>
//   <preset record="aprs" name=".." hierarchy=".." remap=".."> <value .../> </preset>
//   <string record="dstr" value="Gray"/>
//
// A bank or preset names the hierarchy of its keys; a preset inherits its
// bank's hierarchy and remap unless it names its own. A value's definition is
// hierarchy + "." + key, renamed by the first remap rule ("from=to", several
// separated by blanks) whose "from" begins it and that names a definition,
// else taken as it is; `def` names a definition directly instead. `text`
// gives the value in the display form of the definition's converters, `plain`
// in stored numbers (see CPresetValues.h), `raw` the bytes of a raw
// parameter of one element in hexadecimal ("0100000006000000..."). `undeclared="true"` with `def`
// stores plain floats for a parameter the product does not declare.
//
// Refused, with "SOURCE:LINE: reason": malformed XML, unknown elements and
// attributes, text content, unknown keys, duplicate keys in a preset, values
// that cannot be read or lie outside the definition's range.
//
// Main thread only.

#include "Core/CBuffer.h"
#include "Core/CError.h"

#include <cstdint>
#include <string>

namespace zel {

class CPresetDefinitions;

class CPresetSource {
public:
    // The record kinds: root element name and block identifier.
    static const char* elementOfBlock(uint32_t blockId);

    // Compiles `xml`; `sourceName` names it in messages.
    static CError* compile(const std::string& xml, const std::string& sourceName, const CPresetDefinitions& definitions,
                           uint32_t& blockId, CBuffer& payload);
};

} // namespace zel
