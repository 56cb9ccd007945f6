/*
 * Copies texts between framework strings and zero-terminated UTF-16 buffers, one unit at a time in
 * either direction.
 */
#include "Audio/VST/VST3Text.h"

#include <algorithm>

namespace zel::vst3 {

void copyToUtf16(const CString& text, Steinberg::char16* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    // One unit stays free for the zero: 200 characters into 128 units copy 127.
    const uint32_t n = std::min(text.length(), capacity - 1);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = Steinberg::char16(text.at(i) & 0xFF);
    out[n] = 0;
}

CString fromUtf16(const Steinberg::char16* text, uint32_t maxUnits)
{
    CString out;
    if (text == nullptr)
        return out;
    for (uint32_t i = 0; i < maxUnits && text[i] != 0; ++i)
        out.appendCodePoint(uint32_t(text[i]));
    return out;
}

} // namespace zel::vst3
