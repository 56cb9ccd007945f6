/*
 * Pins down the string class: inline and block storage, 8-bit and 32-bit widths, UTF-8 in both
 * directions, comparison, number conversion, searching, splitting and message formatting. Many
 * tests repeat a check with a widened string, since the width must not change the result. Expected
 * values stand in case tables, which also record the results for malformed input.
 */
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include "support/Utf8Cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zel;

namespace {

std::vector<std::string> pieces(const CStringArray& a)
{
    std::vector<std::string> out;
    for (const CString& s : a)
        out.push_back(s.toStdString());
    return out;
}

// Gives the same characters in 32-bit storage, so both widths can be compared on equal text.
CString wide(const char* ascii)
{
    CString s(ascii);
    s.widen(s.length());
    return s;
}

TEST(String, InlineLimitsAndExactBlocks)
{
    CString s26("abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(s26.usesInline());
    CString s27("abcdefghijklmnopqrstuvwxyz0");
    EXPECT_FALSE(s27.usesInline());
    // Capacity includes the terminator: 27 characters and one zero.
    EXPECT_EQ(s27.capacity(), 28u);

    CString w5(L"abcde");
    EXPECT_TRUE(w5.isWide());
    EXPECT_TRUE(w5.usesInline());
    CString w6(L"abcdef");
    EXPECT_FALSE(w6.usesInline());
    // For a wide string capacity counts bytes: 6 characters and the terminator, 4 bytes each, make
    // 28.
    EXPECT_EQ(w6.capacity(), 28u);

    // a copy allocates exactly; a pooled string never returns inline
    CString copy(s27);
    EXPECT_EQ(copy.capacity(), 28u);
    copy.resize(2, true);
    EXPECT_FALSE(copy.usesInline());
    EXPECT_EQ(copy, CString("ab"));
}

TEST(String, GrowthSlack)
{
    CString s("0123456789012345678901234567890123456789"); // 40 units, block of 41
    // Shrinking keeps the block, so the capacity stays at 41.
    s.resize(39, true);
    EXPECT_EQ(s.capacity(), 41u);
    s.resize(50, true); // needs 51: 51 + 41/4 + 8
    // 41/4 is 10 in whole numbers, so the new block has 69 units: a quarter of the old one plus 8
    // as slack.
    EXPECT_EQ(s.capacity(), 51u + 10u + 8u);

    CString w(L"abcdefghij"); // 44 bytes
    EXPECT_EQ(w.capacity(), 44u);
    w.resize(20, true); // needs 84: 84 + (11 & ~3) + 32
    // 20 characters and the terminator need 84 bytes. A quarter of the old 44 is 11, rounded down
    // to 8 to keep whole 4-byte units; with 32 more the block has 124 bytes.
    EXPECT_EQ(w.capacity(), 84u + 8u + 32u);
    EXPECT_EQ(w[0], uint32_t('a'));
}

TEST(String, AppendWidens)
{
    CString s("abc");
    s.append(CString(L"\u20ac"));
    EXPECT_TRUE(s.isWide());
    ASSERT_EQ(s.length(), 4u);
    EXPECT_EQ(s[0], 0x61u);
    EXPECT_EQ(s[1], 0x62u);
    EXPECT_EQ(s[2], 0x63u);
    EXPECT_EQ(s[3], 0x20ACu);

    CString w(L"x");
    w.append("yz");
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(w, CString("xyz"));

    CString self("ab");
    // Source and target are the same object, so the append must not lose its source when it grows
    // or moves the text.
    self.append(self);
    EXPECT_EQ(self, CString("abab"));

    CString narrow;
    // Assigning takes over the width of the source in both directions, whereas appending narrow
    // text to a wide string leaves it wide.
    narrow.assign(w);
    EXPECT_TRUE(narrow.isWide());
    narrow.assign(CString("plain"));
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(narrow, CString("plain"));
    EXPECT_FALSE(w.narrowCopy().isWide());
}

TEST(String, Utf8DecodingReplacesEachMalformedSequence)
{
    // The replacement character is above 255, so a single malformed sequence is enough to make the
    // result wide.
    constexpr uint32_t R = 0xFFFD;
    // The number of replacements follows how far a sequence was valid. E2 82 is a good beginning
    // and gives one for both bytes; A0 may not follow ED, so ED A0 80 gives one for each byte.
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> units;
        bool wide;
    } cases[] = {
        {{0xC3, 0xA9}, {0xE9}, false},
        {{0xE2, 0x82, 0xAC}, {0x20AC}, true},
        {{0xF0, 0x9F, 0x8E, 0xB5}, {0x1F3B5}, true},
        {{'a', 0x80, 'b'}, {'a', R, 'b'}, true},
        {{0x41, 0xC3}, {'A', R}, true},
        {{'x', 0xC0, 0x80, 'y'}, {'x', R, R, 'y'}, true}, // overlong zero: two bytes that never lead
        {{0xFF, 'q'}, {R, 'q'}, true},
        {{0xED, 0xA0, 0x80}, {R, R, R}, true},          // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}, true}, // above U+10FFFF
        {{0xE2, 0x82, 'A'}, {R, 'A'}, true},            // one replacement for the cut sequence
        {{0xED, 0x2E, 0x39}, {R, '.', '9'}, true},
        {{'a', 0, 'b'}, {'a'}, false}, // a zero byte ends the text
        {{}, {}, false},
    };
    for (const Case& c : cases) {
        // Starting wide shows that decoding sets the width anew from the decoded text.
        CString s(L"previous wide content");
        s.assignUtf8(c.bytes.data(), uint32_t(c.bytes.size()));
        ASSERT_EQ(s.length(), c.units.size());
        EXPECT_EQ(s.isWide(), c.wide);
        for (size_t i = 0; i < c.units.size(); ++i)
            EXPECT_EQ(s[uint32_t(i)], c.units[i]);
    }

    // a long text that widens in the middle keeps every unit
    std::string text(100, 'a');
    text += "\xE2\x82\xAC";
    text += std::string(50, 'b');
    CString long_ = CString::fromUtf8(text);
    // 100 letters, the euro sign at index 100 and 50 more letters. The letters stored before it
    // must survive the change to 32-bit units.
    ASSERT_EQ(long_.length(), 151u);
    EXPECT_EQ(long_[99], uint32_t('a'));
    EXPECT_EQ(long_[100], 0x20ACu);
    EXPECT_EQ(long_[150], uint32_t('b'));

    CString z;
    z.setUtf8("caf\xC3\xA9\xE2");
    EXPECT_EQ(z.length(), 5u);
    EXPECT_EQ(z[3], 0xE9u);
    // The text ends in the middle of a sequence, and the lone lead byte still gives one
    // replacement.
    EXPECT_EQ(z[4], R);
}

// Text decoded leniently always writes back as valid UTF-8; valid text of
// every length comes back as its exact bytes.
TEST(String, LenientlyDecodedTextWritesBackValid)
{
    for (const test::Utf8Case& c : test::malformedUtf8()) {
        for (const test::Utf8Placement& at : test::utf8Placements()) {
            SCOPED_TRACE(std::string(c.name) + " at the " + at.name);
            const std::string text = at.before + c.bytes + at.after;
            const CString decoded = CString::fromUtf8(text);
            const std::string back = decoded.toStdString();
            EXPECT_EQ(findInvalidUtf8(reinterpret_cast<const uint8_t*>(back.data()), uint32_t(back.size())), -1);
            EXPECT_EQ(back.rfind(at.before, 0), 0u);
            // A case that begins with a zero byte ends the text there, so what follows it is lost;
            // in the other cases the text behind the bad bytes must survive.
            if (c.bytes[0] == 0)
                EXPECT_EQ(back, at.before);
            else
                EXPECT_EQ(back.substr(back.size() - at.after.size()), at.after);
        }
    }
    for (const test::ValidUtf8Case& c : test::validUtf8()) {
        SCOPED_TRACE(c.name);
        const CString decoded = CString::fromUtf8("<" + c.bytes + ">");
        ASSERT_EQ(decoded.length(), 3u);
        EXPECT_EQ(decoded[1], c.codePoint);
        EXPECT_EQ(decoded.toStdString(), "<" + c.bytes + ">");
    }
}

TEST(String, Utf8ValidityFollowsRfc3629)
{
    for (const test::Utf8Case& c : test::malformedUtf8()) {
        for (const test::Utf8Placement& at : test::utf8Placements()) {
            SCOPED_TRACE(std::string(c.name) + " at the " + at.name);
            const std::string text = at.before + c.bytes + at.after;
            // The result is the index of the first bad sequence, which is the length of the part
            // in front; text without one gives -1.
            EXPECT_EQ(findInvalidUtf8(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())),
                      int64_t(at.before.size()));
        }
    }
    for (const test::ValidUtf8Case& c : test::validUtf8()) {
        SCOPED_TRACE(c.name);
        const Utf8Sequence s =
            readUtf8Sequence(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()));
        EXPECT_TRUE(s.valid);
        EXPECT_EQ(s.length, c.bytes.size());
        EXPECT_EQ(s.codePoint, c.codePoint);
    }
    // A sequence whose bytes run past what may be read is cut.
    const uint8_t euro[] = {0xE2, 0x82, 0xAC};
    const Utf8Sequence cut = readUtf8Sequence(euro, 2);
    EXPECT_FALSE(cut.valid);
    // The length covers the two bytes that were read, so a caller can step over the cut sequence
    // as one unit.
    EXPECT_EQ(cut.length, 2u);
}

TEST(String, Utf8Encoding)
{
    CString e;
    e.appendChar(0xE9);
    CBuffer b = e.toUtf8();
    // The buffer includes a terminating zero, so one two-byte character gives 3 bytes.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], 0xC3);
    EXPECT_EQ(b[1], 0xA9);
    EXPECT_EQ(b[2], 0);

    // The surrogate and the value above U+10FFFF have no UTF-8 form and are left out, without a
    // replacement.
    const uint32_t units[] = {'a', 0xD800, 0x20AC, 0x1F3B5, 0x110000};
    CString w = CString::fromCodePoints(units, 5);
    EXPECT_EQ(w.toStdString(), "a\xE2\x82\xAC\xF0\x9F\x8E\xB5");

    // The string holds 5 characters, but encoding stops at the inner zero: two letters and the
    // terminator.
    CString cut("ab\0cd", 5);
    EXPECT_EQ(cut.toUtf8().size(), 3u);

    // growth path: many multi-byte units
    CString many;
    for (int i = 0; i < 100; ++i)
        many.appendCodePoint(0x20AC);
    // 100 characters of three bytes each, plus the terminator.
    EXPECT_EQ(many.toUtf8().size(), 301u);
    EXPECT_EQ(CString::fromUtf8(many.toStdString()), many);
}

TEST(String, Compare)
{
    EXPECT_LT(CString::compare(CString("abc"), CString("abd")), 0);
    EXPECT_EQ(CString::compare(CString("abc"), wide("abc")), 0);
    EXPECT_LT(CString::compare(CString("ab"), CString("abc")), 0);
    EXPECT_GT(CString::compare(wide("abd"), CString("abc")), 0);
    // Lengths count here, not terminators: both strings hold a zero, and the longer one is
    // greater.
    EXPECT_LT(CString::compare(CString("a\0", 2), CString("a\0b", 3)), 0);
    EXPECT_GT(CString::compare(CString("\xE9"), CString("z")), 0); // bytes unsigned
    EXPECT_TRUE(wide("abc").equals("abc"));
    EXPECT_FALSE(CString("abc").equals("ab"));
}

TEST(String, IntegerText)
{
    // Width is a minimum that includes the sign, so -5 at width 3 becomes -05. INT64_MIN is listed
    // because its positive counterpart does not fit in an int64_t.
    struct Case {
        int64_t v;
        int32_t width, radix;
        const char* text;
    } cases[] = {
        {-5, 3, 10, "-05"},
        {255, 0, 16, "FF"},
        {0, 4, 10, "0000"},
        {0, 0, 10, "0"},
        {-2147483648LL, 0, 10, "-2147483648"},
        {INT64_MIN, 0, 10, "-9223372036854775808"},
        {35, 0, 36, "Z"},
        {5, 0, 2, "101"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CString::fromInt64(c.v, c.width, c.radix).toStdString(), c.text);
    // A width of 500 is cut down to 129 characters, and the sign of a negative number counts among
    // them.
    EXPECT_EQ(CString::fromInt(0, 500).length(), 129u);
    EXPECT_EQ(CString::fromInt(-7, 500).length(), 129u);
    EXPECT_EQ(CString::fromInt16(-300).toStdString(), "-300");
}

TEST(String, FixedText)
{
    // The value is an integer with d decimal places: 5 with 3 places is 0.005, so zeros are filled
    // in as needed. With 20 places the divisor 10^20 would not fit in 64 bits.
    struct Case {
        int64_t v;
        uint32_t d;
        const char* text;
    } cases[] = {{12345, 2, "123.45"},
                 {5, 3, "0.005"},
                 {-5, 1, "-0.5"},
                 {0, 2, "0.00"},
                 {-15, 1, "-1.5"},
                 {5000, 4, "0.5000"},
                 {1, 20, "0.00000000000000000001"},
                 {INT64_MIN, 1, "-922337203685477580.8"}};
    for (const Case& c : cases) {
        CString s("junk");
        s.setFixed(c.v, c.d);
        EXPECT_EQ(s.toStdString(), c.text);
    }
}

TEST(String, ToInt)
{
    // Hexadecimal may be marked by 0x, # or $, after an optional minus. A leading zero does not
    // mean octal, so 012 is 12. A plus sign, spaces or trailing characters make the whole text
    // invalid.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},   {"-0x1F", true, -31},    {"#ff", true, 255},  {"$FF", true, 255}, {"012", true, 12},
        {"0", true, 0},     {"-0", true, 0},         {"-#10", true, -16}, {"+5", false, 99},  {" 5", false, 99},
        {"5 ", false, 99},  {"0x", false, 99},       {"", false, 99},     {"-", false, 99},   {"12a", false, 99},
        {"0xG", false, 99}, {"4294967297", true, 1}, // wraps like the stored format
    };
    for (const Case& c : cases) {
        // The flag starts at the opposite of the expected result, so a call that forgets to set it
        // fails the test.
        bool ok = !c.ok;
        // 99 is the fallback and comes back for invalid text. 4294967297 is 2^32 + 1 and keeps its
        // low 32 bits, which is 1.
        EXPECT_EQ(CString(c.text).toInt(99, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    EXPECT_EQ(wide("-12").toInt(0, &ok), -12);
    EXPECT_TRUE(ok);
}

TEST(String, ToDouble)
{
    // Unlike toInt, invalid text still yields the number read so far: 25x gives 25 and 2e3x gives
    // 2000, but 2.5x gives just 2. A comma works as the decimal point, and digits must follow the
    // point and the exponent mark.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},    {"-3", true, -3},        {".5", true, 0.5},      {"1,5", true, 1.5},
        {"1e3", true, 1000}, {"+2.5e-1", true, 0.25}, {"2.5E+2", true, 250},  {"25x", false, 25},
        {"2.5x", false, 2},  {"2e3x", false, 2000},   {"12.", false, 12},     {"1.e5", false, 1},
        {"", false, 0},      {"-", false, 0},         {"e5", false, 0},       {" 1", false, 0},
        {"1 ", false, 1},    {"1e", false, 1},        {"-0.25", true, -0.25},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(CString(c.text).toDouble(&ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    EXPECT_DOUBLE_EQ(textToDouble("0.125", &ok), 0.125);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(wide("-1,5").toDouble(&ok), -1.5);
    EXPECT_TRUE(ok);
}

TEST(String, ToBool)
{
    // Numbers count as true from 0.5 upwards in size, so -0.5 is true and 0.49 is false. The words
    // are case-sensitive: True is not recognised and returns the default, which is why it is tried
    // with both defaults.
    struct Case {
        const char* text;
        bool def, ok, value;
    } cases[] = {
        {"0", true, true, false},    {"false", true, true, false}, {"1", false, true, true},
        {"true", false, true, true}, {"True", true, false, true},  {"True", false, false, false},
        {"0.5", false, true, true},  {"0.49", true, true, false},  {"-0.5", false, true, true},
        {"2", false, true, true},    {"", true, false, true},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(CString(c.text).toBool(c.def, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(String, FindAndReplace)
{
    CString s("abcb");
    EXPECT_EQ(s.findLast(CString("b")), 3);
    // The second argument limits how far right the search may look, so the b at index 3 is passed
    // over.
    EXPECT_EQ(s.findLast(CString("b"), 2), 1);
    // Empty search text is not found, in either direction.
    EXPECT_EQ(s.findLast(CString("")), -1);
    EXPECT_EQ(s.find(CString("b")), 1);
    EXPECT_EQ(s.find(CString("b"), 2), 3);
    EXPECT_EQ(s.find(CString("b"), 4), -1);
    EXPECT_EQ(s.find(CString("")), -1);
    EXPECT_EQ(wide("abcb").find(CString("cb")), 2);

    CString r("a.b.c");
    // Inserted text is not searched again; otherwise replacing a dot by two dots would not end.
    r.replaceAll(".", "..");
    EXPECT_EQ(r.toStdString(), "a..b..c");
    r.replaceAll("", "x");
    EXPECT_EQ(r.toStdString(), "a..b..c");
    // Position and count: two characters from index 1 are exchanged for the dash. A count of zero
    // at the end of the string, as below, appends.
    r.replace(1, 2, CString("-"));
    EXPECT_EQ(r.toStdString(), "a-b..c");
    r.replace(r.length(), 0, CString("!"));
    EXPECT_EQ(r.toStdString(), "a-b..c!");

    EXPECT_EQ(CString("hello").substring(1, 3).toStdString(), "ell");
    EXPECT_EQ(CString("hello").substring(3).toStdString(), "lo");
    // A start beyond the end gives an empty string and no error.
    EXPECT_TRUE(CString("hello").substring(9).isEmpty());
    EXPECT_FALSE(CString("hello").substring(0, 0).isWide());
    EXPECT_TRUE(wide("hello").substring(1, 2).isWide());
    EXPECT_EQ(CString(" \t a b\r\n").trim().toStdString(), "a b");
    EXPECT_TRUE(CString(" \t").trim().isEmpty());
    EXPECT_EQ(CString("MiXeD 1").toLower().toStdString(), "mixed 1");
    EXPECT_EQ(CString::concat("pre", CString("fix")).toStdString(), "prefix");
    EXPECT_TRUE(CString::concat(wide("w"), "x").isWide());
}

TEST(String, Wildcards)
{
    // The pattern must cover the whole string. A star may stand for nothing and a question mark
    // needs exactly one character, so ab does not match a*?b. The percent sign is an ordinary
    // character.
    struct Case {
        const char* s;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "a?c", true},
        {"abc", "*", true},
        {"abc", "***", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "ab", false},
        {"abc", "*?", true},
        {"abc", "a*b*c", true},
        {"abc", "a*d", false},
        {"ab", "a*?b", false},
        {"compact 100%", "compact *%", true},
        {"100%", "*%", true},
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        // Each case runs with both sides narrow, then with the text wide, then with the pattern
        // wide.
        EXPECT_EQ(CString(c.s).matchWildcard(CString(c.pattern)), c.match) << c.s << " ~ " << c.pattern;
        EXPECT_EQ(wide(c.s).matchWildcard(CString(c.pattern)), c.match) << c.s << " ~ " << c.pattern;
        EXPECT_EQ(CString(c.s).matchWildcard(wide(c.pattern)), c.match) << c.s << " ~ " << c.pattern;
    }
}

TEST(String, Split)
{
    CStringArray out;
    // The third argument drops empty pieces and the fourth clears the array first.
    CString("a;;b").split(';', out, true, true);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"a", "b"}));
    CString("a;;b").split(';', out, false, true);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"a", "", "b"}));
    CString(";a;").split(';', out, false, true);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"", "a", ""}));
    // Empty text gives no piece at all, even though empty pieces are kept here.
    CString("").split(';', out, false, true);
    EXPECT_TRUE(out.isEmpty());
    // Without clearing, the pieces of both calls collect in one array.
    CString("x").split(';', out, false, false);
    CString("y").split(';', out, false, false);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"x", "y"}));
    // This separator is above 255 and cannot occur in an 8-bit string, so the text stays in one
    // piece.
    CString("a;b").split(0x20AC, out, false, true);
    EXPECT_EQ(pieces(out), (std::vector<std::string>{"a;b"}));
}

TEST(String, FormatMessage)
{
    CStringArray one;
    one.add("x");
    // A doubled percent sign gives one. With a single argument %2 has no value and is replaced by
    // nothing.
    EXPECT_EQ(formatMessage(CString("100%% of %2"), one).toStdString(), "100% of ");
    CStringArray two;
    two.add("a");
    two.add("b");
    EXPECT_EQ(formatMessage(CString("Value %2 of %1%%"), two).toStdString(), "Value b of a%");
    // An unknown letter after the percent sign and a lone sign at the end both disappear.
    EXPECT_EQ(formatMessage(CString("%q%"), two).toStdString(), "");
    CStringArray wideArg;
    wideArg.add(CString(L"\u20ac"));
    // One wide argument is enough to make the result wide, although the pattern is narrow.
    EXPECT_TRUE(formatMessage(CString("cost %1"), wideArg).isWide());
}

TEST(String, KeyValueText)
{
    // Empty parts are skipped, a key without an equals sign gets an empty value, text after a
    // second equals sign is dropped, and the last value of a repeated key wins. That leaves a, b
    // and c.
    CStringMap m = parseKeyValueString("a=1;;b;c=2=3;a=4");
    ASSERT_EQ(m.count(), 3u);
    EXPECT_EQ(m.lookup(CString("a"))->toStdString(), "4");
    EXPECT_TRUE(m.lookup(CString("b"))->isEmpty());
    EXPECT_EQ(m.lookup(CString("c"))->toStdString(), "2");
    // A null pointer counts as empty text and gives an empty map.
    EXPECT_EQ(parseKeyValueString(nullptr).count(), 0u);
}

} // namespace
