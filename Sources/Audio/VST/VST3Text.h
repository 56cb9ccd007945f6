#pragma once
// Texts between the framework's strings and the SDK's UTF-16 fields, the way
// the binding hands them over: each character cut to 8 bits becomes one
// UTF-16 unit (host-visible names, units and value texts are 8-bit), and a
// host text is widened unit by unit. Any thread; no allocation beyond the
// framework string's own.

#include "Core/CString.h"

#include <pluginterfaces/base/ftypes.h>

namespace zel::vst3 {

// Units of the SDK's String128 fields (names, titles, value texts).
constexpr uint32_t kString128Units = 128;

// Copies at most capacity - 1 characters and the terminating zero.
void copyToUtf16(const CString& text, Steinberg::char16* out, uint32_t capacity);
// The units up to the first zero, at most maxUnits of them.
CString fromUtf16(const Steinberg::char16* text, uint32_t maxUnits);

} // namespace zel::vst3
