#pragma once
// The value a preset stores for a float parameter of element size 1: the
// definition's full name, then its storage with group 0 holding `values`
// (for presets whose routing entries a test needs).

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "support/StreamBytes.h"

#include <string>
#include <vector>

namespace zel::test {

inline std::string storedParamValue(const char* definition, std::vector<double> values)
{
    CAudioParamStorage storage;
    storage.resetLayout({1, ParamDataType::kFloat, false, false});
    CAudioParamChange change;
    change.layout = storage.layout();
    change.elementCount = int32_t(values.size());
    change.values = values.data();
    storage.applyChange(change);
    return written([&](COutputStream& out) {
        CError* error = out.writeString(definition);
        return error ? error : storage.save(out, CAudioParamStorage::kAllGroups);
    });
}

} // namespace zel::test
