#pragma once
// UTF-16 texts of the SDK's records as plain strings (the tests' texts are
// ASCII).
#include <pluginterfaces/base/ftypes.h>

#include <string>

namespace zel::test {

inline std::string vstText(const Steinberg::char16* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

} // namespace zel::test
