// The colour helpers: hue/saturation/value and the tone texts.

#include "UI/Colors/ColorConversion.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

// All three parts run from 0 to 1, with the hue as a fraction of a full turn: green is 1/3, blue
// 2/3. Grey has no hue and black has neither hue nor saturation; both must give 0 there instead of
// the result of a division by zero.
TEST(ColorConversion, RgbToHsv)
{
    struct Case {
        double rgb[3];
        double hsv[3];
    } cases[] = {
        {{1.0, 0.5, 0.5}, {0.0, 0.5, 1.0}},
        {{0.0, 0.0, 1.0}, {2.0 / 3.0, 1.0, 1.0}},
        {{0.5, 0.5, 0.5}, {0.0, 0.0, 0.5}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {{0.0, 1.0, 0.0}, {1.0 / 3.0, 1.0, 1.0}},
        {{0.0, 1.0, 1.0}, {0.5, 1.0, 1.0}},
        {{1.0, 0.0, 1.0}, {5.0 / 6.0, 1.0, 1.0}},
        // Red with a little blue: the hue wraps round to just below 1.
        {{1.0, 0.0, 0.1}, {1.0 - 0.1 / 6.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        // Starts outside the valid range, so a part that the conversion leaves unwritten fails the
        // comparison, even where 0 is expected.
        double hsv[3] = {-1.0, -1.0, -1.0};
        rgbToHsv(c.rgb, hsv);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(hsv[k], c.hsv[k], 1e-12) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2] << " part " << k;
    }
}

TEST(ColorConversion, ToneTexts)
{
    // Text that is no tone gives 0xFFFFFFFF. Six hex digits reach only 0xFFFFFF, so this cannot be
    // confused with white.
    struct Case {
        const char* text;
        uint32_t tone;
    } cases[] = {
        {"3f3e2b", 0x3F3E2B}, {"FFFFFF", 0xFFFFFF}, {"000000", 0x000000},
        {"", 0xFFFFFFFF},     {"zz", 0xFFFFFFFF},   {"3f 3e", 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHexColorText(CString(c.text)), c.tone) << c.text;

    // Output is lower case and padded to six digits. The no-tone value becomes an empty text,
    // which parses back to no tone.
    EXPECT_EQ(colorToHexText(0x3F3E2B), CString("3f3e2b"));
    EXPECT_EQ(colorToHexText(0x00000A), CString("00000a"));
    EXPECT_EQ(colorToHexText(0xFFFFFFFF), CString(""));
    EXPECT_EQ(parseHexColorText(colorToHexText(0xE67933)), 0xE67933u);
}

} // namespace
