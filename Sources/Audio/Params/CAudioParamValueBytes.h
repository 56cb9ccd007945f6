#pragma once
// The bytes a preset keeps for one parameter (its value under the
// parameter's key): [string: full name of the parameter's definition, as
// "audio.modMain.bypass-enable"][the value storage stream, all groups or one
// group]. The one writer of this form: runtime parameters saving their
// values into presets and the preset compiler both call it, so compiled
// factory records and captured presets cannot drift apart.
//
// Main thread; the caller guards the storage it passes.

#include "Audio/Params/CAudioParamStorage.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CError;
class COutputStream;
class CString;

class CAudioParamValueBytes {
public:
    // Writes the name, then the storage stream of `group` (or of every
    // group). The storage is written even when the name could not be; the
    // first error is returned, a second one is logged.
    static CError* write(COutputStream& out, const CString& definitionName, const CAudioParamStorage& values,
                         int32_t group = CAudioParamStorage::kAllGroups);
    // The same into a buffer, whose content it replaces.
    static CError* write(CBuffer& out, const CString& definitionName, const CAudioParamStorage& values,
                         int32_t group = CAudioParamStorage::kAllGroups);
};

} // namespace zel
