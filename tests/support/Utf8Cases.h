#pragma once
// UTF-8 byte sequences for the text tests: what stored records may hold
// (RFC 3629) and each kind of malformed sequence that they may not.

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

struct Utf8Case {
    const char* name;
    std::string bytes;
};

// Sequences that no stored string may hold; the stored-string reader refuses
// each wherever it stands.
inline const std::vector<Utf8Case>& malformedUtf8()
{
    static const std::vector<Utf8Case> cases = {
        {"surrogate U+D800", "\xED\xA0\x80"},
        {"surrogate U+DFFF", "\xED\xBF\xBF"},
        {"lead ED before non-continuations", "\xED\x2E\x39"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead F5", "\xF5\x80\x80\x80"},
        {"lead F7", "\xF7\xBF\xBF\xBF"},
        {"overlong two bytes C0", "\xC0\xAF"},
        {"overlong two bytes C1", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"overlong four bytes", "\xF0\x80\x80\xAF"},
        {"overlong zero", "\xC0\x80"},
        {"stray continuation 80", "\x80"},
        {"stray continuation BF", "\xBF"},
        {"two-byte lead before ASCII", "\xC3\x41"},
        {"three bytes cut after two", "\xE2\x82"},
        {"four bytes cut after three", "\xF0\x9F\x98"},
        {"byte FE", "\xFE"},
        {"byte FF", "\xFF"},
        {"zero byte", std::string(1, '\0')},
    };
    return cases;
}

struct ValidUtf8Case {
    const char* name;
    std::string bytes;
    uint32_t codePoint;
};

// One code point each, from one to four bytes, with the edges of every length
// and of the surrogate range.
inline const std::vector<ValidUtf8Case>& validUtf8()
{
    static const std::vector<ValidUtf8Case> cases = {
        {"U+0001", "\x01", 0x01},
        {"U+007F", "\x7F", 0x7F},
        {"U+0080", "\xC2\x80", 0x80},
        {"U+00E9", "\xC3\xA9", 0xE9},
        {"U+07FF", "\xDF\xBF", 0x7FF},
        {"U+0800", "\xE0\xA0\x80", 0x800},
        {"U+20AC", "\xE2\x82\xAC", 0x20AC},
        {"U+D7FF", "\xED\x9F\xBF", 0xD7FF},
        {"U+E000", "\xEE\x80\x80", 0xE000},
        {"U+FFFD", "\xEF\xBF\xBD", 0xFFFD},
        {"U+FFFF", "\xEF\xBF\xBF", 0xFFFF},
        {"U+10000", "\xF0\x90\x80\x80", 0x10000},
        {"U+1F3B5", "\xF0\x9F\x8E\xB5", 0x1F3B5},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    return cases;
}

// Where a sequence is put into a text.
struct Utf8Placement {
    const char* name;
    std::string before;
    std::string after;
};

inline const std::vector<Utf8Placement>& utf8Placements()
{
    static const std::vector<Utf8Placement> places = {
        {"start", "", "-tail"},
        {"middle", "head-", "-tail"},
        {"end", "head-", ""},
    };
    return places;
}

} // namespace zel::test
