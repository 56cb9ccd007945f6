#pragma once
// Reading and rewriting single values of a preset's value set in tests.

#include "Audio/Params/CAudioPresetValues.h"
#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <optional>

namespace zel::test {

// The bytes stored for `key`; nullopt when the set holds no such key.
inline std::optional<CBuffer> storedBytes(const CAudioPresetValues& values, const CString& key)
{
    const auto entry = values.find(key);
    if (!entry)
        return std::nullopt;
    return CBuffer(entry->data(), entry->size());
}

// A copy of an entry's value.
inline CBuffer bytesOf(const CAudioPresetValues::CEntry& entry)
{
    return CBuffer(entry.data(), entry.size());
}

// Stores what `edit` makes of the value of `key` (empty when there is none).
template<typename Edit> void editStored(CAudioPresetValues& values, const CString& key, Edit edit)
{
    CBuffer bytes = storedBytes(values, key).value_or(CBuffer());
    edit(bytes);
    values.set(key, bytes);
}

} // namespace zel::test
