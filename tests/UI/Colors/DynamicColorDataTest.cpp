// The colour record: the colours it derives from its values, when it
// derives, and its stream form.

#include "ColorShades.h"
#include "Core/CMemoryReader.h"
#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Marks an absent second or third tone. It differs from black, 0x000000, which is a real tone that
// a gradient can run to.
constexpr uint32_t kNone = CDynamicColorData::kNoTone;
// The defaults let a test name only the fields it cares about through designated initialisers. The
// first tone defaults to black, not to kNone, so these are not the values a fresh record starts
// with.
struct Values {
    uint32_t tone = 0;
    uint32_t tone2 = kNone;
    uint32_t tone3 = kNone;
    double brightness = 0.0;
    double contrast = 0.5;
    double opacity = 1.0;
    double hoverBrightness = 0.0;
};

// Passes on the record's answer: true when the values counted as changed and the colours were
// derived again, false when nothing was done.
bool setValues(CDynamicColorData& data, const Values& v)
{
    return data.setValues(v.tone, v.tone2, v.tone3, v.brightness, v.contrast, v.opacity, v.hoverBrightness);
}

// A record read from bytes.
CError* readFrom(CDynamicColorData& data, const std::string& bytes)
{
    // The length is passed explicitly because stream bytes contain zeros. `bytes` stays alive for
    // the whole read.
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    return data.read(in);
}

std::string writeOut(const CDynamicColorData& data)
{
    return written([&](COutputStream& out) { return data.write(out); });
}

// Each case uses a fresh record, whose starting values differ from those in the table, so
// setValues() must report a change.
TEST(DynamicColorData, DerivesTheColoursOfATableOfDeclarations)
{
    // kHover stands for the hover colour.
    constexpr int kHover = -1;
    struct Shade {
        int color;
        int shade;
        Rgb rgb;
    };
    // Worked values: in the 16-colour gradient, colour 7 has the factor 1 - 7/15 = 0.5333, so 254
    // gives 135.47, rounded to 135, and 85 gives 45.33, rounded to 45. Towards white over 4
    // colours the step is 255/3 = 85.
    struct Case {
        const char* label;
        int32_t size;
        bool hoverable;
        Values values;
        std::vector<Shade> expected;
    } cases[] = {
        {"one tone: shade 255 is the tone, the darkest nine shades are alike",
         1,
         true,
         {.tone = 0xE67933, .hoverBrightness = 6.0},
         {{0, 255, {230, 121, 51}},
          {0, 128, {135, 42, 0}},
          {0, 0, {64, 0, 0}},
          {0, 8, {64, 0, 0}},
          {kHover, 255, {249, 137, 66}},
          {kHover, 128, {144, 50, 0}}}},
        {"gradient size 1: tone2 and tone3 have no effect",
         1,
         false,
         {.tone = 0xE67933, .tone2 = 0x000000, .tone3 = 0x0000FF},
         {{0, 255, {230, 121, 51}}}},
        {"two tones over 16 colours: each channel times (1 - i/15), rounded",
         16,
         false,
         {.tone = 0xFE5555, .tone2 = 0x000000, .contrast = 1.0},
         {{0, 255, {254, 85, 85}}, {7, 255, {135, 45, 45}}, {15, 255, {0, 0, 0}}}},
        {"three tones over 3 colours: exactly the three tones",
         3,
         false,
         {.tone = 0xFF0000, .tone2 = 0x00FF00, .tone3 = 0x0000FF, .contrast = 1.0},
         {{0, 255, {255, 0, 0}}, {1, 255, {0, 255, 0}}, {2, 255, {0, 0, 255}}}},
        {"three tones over 2 colours: tone2 is skipped",
         2,
         false,
         {.tone = 0xFF0000, .tone2 = 0x00FF00, .tone3 = 0x0000FF, .contrast = 1.0},
         {{0, 255, {255, 0, 0}}, {1, 255, {0, 0, 255}}}},
        {"no tone2: the gradient runs towards white",
         4,
         false,
         {.tone = 0x000000, .contrast = 1.0},
         {{0, 255, {0, 0, 0}}, {1, 255, {85, 85, 85}}, {2, 255, {170, 170, 170}}, {3, 255, {255, 255, 255}}}},
        {"the hover colour uses the first tone, also for a gradient",
         4,
         true,
         {.tone = 0x000000, .contrast = 1.0},
         {{kHover, 255, {0, 0, 0}}, {3, 255, {255, 255, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CDynamicColorData data(c.size, c.hoverable);
        ASSERT_TRUE(setValues(data, c.values));
        ASSERT_EQ(data.getGradientSize(), c.size);
        // A record made without hover has no hover colour at all, so getHoverColor() returns null
        // and callers must check it.
        ASSERT_EQ(data.getHoverColor() != nullptr, c.hoverable);
        for (const Shade& s : c.expected) {
            const CColor* color = s.color == kHover ? data.getHoverColor() : data.getColor(s.color);
            EXPECT_EQ(shadeOf(color, s.shade), s.rgb) << "colour " << s.color << " shade " << s.shade;
        }
        // The opacity reaches the gradient's colours unchanged, however far along the gradient
        // they are.
        for (int32_t i = 0; i < c.size; ++i)
            EXPECT_EQ(data.getColor(i)->opacity(), c.values.opacity);
    }
}

// Checks the whole gradient, where the table above samples three of its colours. For i = 5 the
// factor is 2/3, so 254 gives 169.33, rounded to 169, and 85 gives 56.67, rounded to 57.
// Truncating instead would fail on the second.
TEST(DynamicColorData, GradientColourIIsTheToneScaledAndRounded)
{
    CDynamicColorData data(16, false);
    ASSERT_TRUE(setValues(data, {.tone = 0xFE5555, .tone2 = 0x000000, .contrast = 1.0}));
    for (int i = 0; i < 16; ++i) {
        const double k = 1.0 - double(i) / 15.0;
        const int red = int(std::floor(254 * k + 0.5));
        const int other = int(std::floor(85 * k + 0.5));
        EXPECT_EQ(shadeOf(data.getColor(i), 255), (Rgb{red, other, other})) << i;
    }
}

TEST(DynamicColorData, DerivesOnlyWhenAValueChangesBeyondTheRelativeEpsilon)
{
    CDynamicColorData data(2, true);
    const Values base{.tone = 0x123456, .opacity = 1.0};
    ASSERT_TRUE(setValues(data, base));
    // Two gradient colours and the hover colour are built once each. The later totals of 6 and 9
    // are further full rounds of three.
    EXPECT_EQ(builds(data), 3u);
    EXPECT_FALSE(setValues(data, base));
    EXPECT_EQ(builds(data), 3u) << "equal values build nothing";

    Values nextUp = base;
    // The next double above 1.0 differs by about 2.2e-16, which must fall within the epsilon. The
    // step of 1e-6 below must fall outside it.
    nextUp.opacity = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(setValues(data, nextUp)) << "one unit in the last place counts as unchanged";
    Values changed = base;
    changed.opacity = 1.000001;
    EXPECT_TRUE(setValues(data, changed));
    EXPECT_EQ(builds(data), 6u);

    // `changed` keeps the opacity already applied, so the hover brightness is the sole difference
    // in this call, and the third tone in the next.
    changed.hoverBrightness = 6.0;
    EXPECT_TRUE(setValues(data, changed));
    EXPECT_EQ(builds(data), 9u) << "a new hover brightness re-derives every colour";
    changed.tone3 = 0x000000;
    EXPECT_TRUE(setValues(data, changed)) << "tones compare exactly";
}

// Handing a fresh record its own starting values counts as no change, so its colour exists but has
// no shade table. shades() is null in that state.
TEST(DynamicColorData, UnchangedValuesBuildNothingEvenForColoursWithoutShades)
{
    CDynamicColorData data(1, false);
    // The values a fresh record starts with.
    EXPECT_FALSE(data.setValues(kNone, kNone, kNone, -1.0, -1.0, -1.0, 0.0));
    EXPECT_EQ(data.getColor(0)->shades(), nullptr);
}

// The header is 48 bytes: four doubles, three tones and the colour count. A colour takes 776
// bytes, and a one-byte hover flag follows the list. That gives 48 + 776 + 1 + 776 = 1601 bytes
// with a hover colour and 825 without.
TEST(DynamicColorData, StreamFormHasTheDocumentedSizesAndReadsBackWhole)
{
    CDynamicColorData hover(1, true);
    setValues(hover, {.tone = 0xE67933, .hoverBrightness = 6.0});
    const std::string withHover = writeOut(hover);
    EXPECT_EQ(withHover.size(), 1601u);
    Bytes head;
    // The stream puts the hover brightness before the opacity, whereas setValues() takes them the
    // other way round. The zeros and ones here would hide some swaps, but 6.0 shows this one.
    head.f64(0.0).f64(0.5).f64(6.0).f64(1.0).u32(0xE67933).u32(kNone).u32(kNone).u32(1);
    EXPECT_EQ(withHover.substr(0, head.size()), head.data);
    EXPECT_EQ(withHover[48 + 776], '\1');

    CDynamicColorData plain(1, false);
    setValues(plain, {.tone = 0x3F3E2B});
    const std::string withoutHover = writeOut(plain);
    EXPECT_EQ(withoutHover.size(), 825u);
    EXPECT_EQ(withoutHover.back(), '\0');

    // Read into records of another shape: the list follows the stored count,
    // the hover colour the stored flag.
    CDynamicColorData grown(0, false);
    ASSERT_OK(readFrom(grown, withHover));
    EXPECT_EQ(writeOut(grown), withHover);
    EXPECT_EQ(builds(grown), 0u) << "read derives nothing";
    // The read restores the values along with the shades, so setting the same ones again finds
    // nothing to derive.
    EXPECT_FALSE(setValues(grown, {.tone = 0xE67933, .hoverBrightness = 6.0})) << "the stored values came along";

    CDynamicColorData shrunk(16, true);
    setValues(shrunk, {.tone = 0x000000});
    ASSERT_OK(readFrom(shrunk, withoutHover));
    EXPECT_EQ(shrunk.getGradientSize(), 1);
    EXPECT_EQ(shrunk.getHoverColor(), nullptr);
    EXPECT_EQ(writeOut(shrunk), withoutHover);
}

TEST(DynamicColorData, ABadColourCountFailsAndLeavesTheRecordAsItWas)
{
    CDynamicColorData source(1, false);
    setValues(source, {.tone = 0x3F3E2B});
    const std::string good = writeOut(source);
    const auto withCount = [&](uint32_t count) {
        std::string bytes = good;
        // The count sits at byte 44, after four doubles (32 bytes) and three tones (12 bytes).
        std::memcpy(bytes.data() + 44, &count, 4);
        return bytes;
    };
    // The stream holds 777 bytes after the count: one colour and the flag. A count of 2 would need
    // 1553. The huge count times 776 exceeds 32 bits, so a wrapped product must not make it seem
    // to fit. The last case leaves 776 bytes, enough for the colour but one short for the flag.
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"negative", withCount(0x80000000u)},
        {"more colours than bytes left", withCount(2)},
        {"huge", withCount(0x7FFFFFFFu)},
        {"the colours fit, the hover flag does not", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Has another shape and other values than the stream, so a partly applied read would show
        // in the bytes compared afterwards.
        CDynamicColorData data(3, true);
        setValues(data, {.tone = 0x123456});
        const std::string before = writeOut(data);
        EXPECT_ERROR_PREFIX(readFrom(data, c.bytes), "Invalid color count", "UI/Colors/CDynamicColorData");
        EXPECT_EQ(writeOut(data), before);
    }
}

// Checks just that the error names the record's source location, not its wording, because the cuts
// can fail at different steps. Cutting at 924 bytes leaves too few for the stored count of 2, the
// cut one byte from the end passes that check and fails in the hover colour, and 10 bytes end
// inside the second double.
TEST(DynamicColorData, AStreamEndingEarlyFailsWithTheRecordsLocation)
{
    CDynamicColorData source(2, true);
    setValues(source, {.tone = 0x3F3E2B});
    const std::string good = writeOut(source);
    // Cut inside the second colour and inside the hover colour.
    for (size_t cut : {size_t(48 + 776 + 100), good.size() - 1, size_t(10)}) {
        SCOPED_TRACE(cut);
        CDynamicColorData data(0, false);
        CError* error = readFrom(data, good.substr(0, cut));
        ASSERT_NE(error, nullptr);
        // The text is taken before the error is released, since the check below and its failure
        // message still need it.
        const std::string text = errorText(error);
        CError::release(error);
        EXPECT_NE(text.find("UI/Colors/CDynamicColorData"), std::string::npos) << text;
    }
}

} // namespace
