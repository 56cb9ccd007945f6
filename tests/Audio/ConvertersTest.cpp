// The value converters: text to value, value to text per mode, and the
// mappings between normalized and plain values, each as a table of cases
// over the product's converters (and a few configured for one case); then
// the configuration errors.
#include "Audio/Params/CAudioParamData.h"
#include "support/ParamTestTree.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Mode = ParamTextMode;

class Converters : public ParamTestTree {};

// A row shared by the clamped and the unclamped test. In the first, value is the result after
// clamping to the range; in the second the range only fills the record and value may lie outside
// it.
struct TextCase {
    const char* converter;
    double min, max;
    const char* text;
    double value; // expected plain value
    bool ok;      // whether the text is accepted
};

// textToValue, clamped to [min, max].
TEST_F(Converters, TextToValue)
{
    // Refused text gives the range's minimum, not a clamped default: "3 dB" gives 0.5, although
    // gain's unclamped fallback is 1.0. Text that is merely out of range is accepted and clamped:
    // "2500" ms is 2.5 s, held to 0.5. Ratios closer to 1 than 0.001 are pushed away on their own
    // side: "1.0005:1" is about 0.9995 and becomes 0.999, "1:1.0005" becomes 1.001, and exactly
    // 1:1 goes to 0.999.
    const TextCase cases[] = {
        // gain: decibels in, factors out
        {"gain", 0.1, 10.0, "-3", 0.7079457843841379, true},
        {"gain", 0.1, 10.0, "9", 2.8183829312644537, true},
        {"gain", 0.1, 10.0, "0", 1.0, true},
        {"gain", 0.5, 2.0, "12", 2.0, true},          // clamped
        {"gain", 0.5, 2.0, "3 dB", 0.5, false},       // a unit is not part of the number
        {"gain", 0.5, 2.0, " 3", 0.5, false},         // nor a blank
        {"gain", 0.5, 2.0, "3.", 0.5, false},         // nor a point without digits
        {"gain", 0.1, 10.0, "-3,0", 0.7079457843841379, true}, // decimal comma
        // frequency: "k" and "K" for thousands
        {"freq", 20, 20000, "440", 440, true},
        {"freq", 20, 20000, "2.5k", 2500, true},
        {"freq", 20, 20000, "2.5K", 2500, true},
        {"freq", 20, 20000, "2.5 k", 20, false},
        {"freq", 20, 20000, "k", 20, false},
        {"freq", 20, 20000, "5", 20, true},
        // bandwidth, real, percent
        {"bw", 0.01, 7, "1.15", 1.15, true},
        {"bw", 0.01, 7, "9", 7, true},
        {"bw", 0.01, 7, "wide", 0.01, false},
        {"real", -5, 5, "-1.8", -1.8, true},
        {"real", -5, 5, "1e1", 5, true},
        {"percent", -0.15, 0.15, "-5.5", -0.055, true},
        {"percent", -0.15, 0.15, "50", 0.15, true},
        // ratio: "q:1" is 1/q, "1:v" is v, a bare q is q:1, 1:1 is moved off 1
        {"ratio", 0.02, 100, "4:1", 0.25, true},
        {"ratio", 0.02, 100, "1:4", 4, true},
        {"ratio", 0.02, 100, "4", 0.25, true},
        {"ratio", 0.02, 100, "1:1", 0.999, true},
        {"ratio", 0.02, 100, " 2 : 1 ", 0.5, true},
        {"ratio", 0.02, 100, "1.0005:1", 0.999, true},
        {"ratio", 0.02, 100, "1:1.0005", 1.001, true},
        {"ratio", 0.02, 100, "0:1", 0.02, false},
        {"ratio", 0.02, 100, "1:2:3", 0.02, false},
        {"ratio", 0.02, 100, "x:1", 0.02, false},
        // time: milliseconds in, seconds out
        {"time", 0.0001, 0.5, "250", 0.25, true},
        {"time", 0.0001, 0.5, "2500", 0.5, true},
        {"time", 0.0001, 0.5, "", 0.0001, false},
        // enumeration: an integer (decimal or hexadecimal), else a name
        {"enum", 0, 5, "3", 3, true},
        {"enum", 0, 5, "0x4", 4, true},
        {"enum", 0, 5, "9", 5, true},
        {"enum", 1, 5, "what", 1, false},
        {"enum-enable", 0, 1, "On", 1, true},
        {"enum-enable", 0, 1, "off", 0, true},
        {"enum-enable", 0, 1, " TRUE ", 1, true},
        {"enum-enable", 0, 1, "False", 0, true},
        // text: always accepted as 0
        {"text", 0, 8388608, "anything", 0, true},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.converter) + " \"" + c.text + "\"");
        CAudioParamConverter* cvt = converter(c.converter);
        ASSERT_NE(cvt, nullptr);
        auto info = record(cvt, c.min, c.max);
        // The flag starts as the opposite of what is expected, so a converter that forgets to
        // write it fails the case.
        bool ok = !c.ok;
        const double value = cvt->textToValue(*info, 0, CString(c.text), &ok);
        // The tolerance is relative to the expected value, so where 0 is expected the result must
        // be exactly 0.
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-15);
        EXPECT_EQ(ok, c.ok);
    }
}

// textToValueUnclamped ignores the range; its value for text not accepted
// is the class's own.
TEST_F(Converters, TextToValueUnclamped)
{
    // The fallback for refused text differs by class: 1.0 for gain, 0.001 for bandwidth, 0 for
    // frequency, real, percent, time and enumeration. "1:0" is accepted because the right-hand
    // number is the value itself, while "0:1" would need the reciprocal of 0. "On" gives 1
    // although the range starts at 3, because names count from 0 here and from the rounded minimum
    // in textToValue.
    const TextCase cases[] = {
        {"gain", 0.5, 2.0, "12", 3.9810717055349722, true},
        {"gain", 0.5, 2.0, "loud", 1.0, false},
        {"bw", 0.01, 7, "wide", 0.001, false},
        {"freq", 20, 20000, "21k", 21000, true},
        {"freq", 20, 20000, "high", 0, false},
        {"ratio", 0.5, 2, "50:1", 0.02, true},
        {"ratio", 0.5, 2, "1:0", 0, true},
        {"ratio", 0.5, 2, "0:1", 0.5, false},
        {"real", 0, 1, "7.25", 7.25, true},
        {"real", 0, 1, "many", 0, false},
        {"percent", 0, 1, "150", 1.5, true},
        {"percent", 0, 1, "most", 0, false},
        {"time", 0, 1, "3000", 3, true},
        {"time", 0, 1, "long", 0, false},
        {"enum", 3, 5, "9", 9, true},
        {"enum", 3, 5, "what", 0, false},
        {"enum-enable", 3, 5, "On", 1, true}, // base 0, not rnd(min)
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.converter) + " \"" + c.text + "\"");
        CAudioParamConverter* cvt = converter(c.converter);
        auto info = record(cvt, c.min, c.max);
        bool ok = !c.ok;
        EXPECT_NEAR(cvt->textToValueUnclamped(*info, 0, CString(c.text), &ok), c.value, std::fabs(c.value) * 1e-15);
        EXPECT_EQ(ok, c.ok);
    }
}

// One expected text for a converter, a mode and a plain value; the text is compared exactly,
// trailing zeros and signs included.
struct FormatCase {
    const char* converter;
    Mode mode;
    double value;
    const char* text;
};

TEST_F(Converters, ValueToText)
{
    // 8.685889638065037 is 20 / ln 10, so exp(x / 8.685889638065037) is the gain factor of x
    // decibels. Short gain keeps one decimal below ten and none above: 3.14 gives "3.1", 12.3
    // gives "12". The frequency's unit is chosen after rounding, so 999.96 becomes "1.00k" and not
    // "1000". A ratio below 1 is shown by its reciprocal: 1 / 0.952 is 1.0504, hence "1.05:1".
    // Short time switches to seconds for long values and marks them with a star: 2.5 s is "2.5*".
    // A negative value that rounds to zero loses its sign: -0.04 gives "0.0".
    const FormatCase cases[] = {
        // gain (decimals 1)
        {"gain", Mode::kNormal, 1.0, "0.0"},
        {"gain", Mode::kShort, 1.0, "0"},
        {"gain", Mode::kCompact, 2.8183829312644537, "9.0"},
        {"gain", Mode::kPrecise, 0.7079457843841379, "-3.00"},
        {"gain", Mode::kShort, std::exp(0.004 / 8.685889638065037), "0"},
        {"gain", Mode::kShort, std::exp(3.14 / 8.685889638065037), "3.1"},
        {"gain", Mode::kShort, std::exp(-3.14 / 8.685889638065037), "-3.1"},
        {"gain", Mode::kShort, std::exp(12.3 / 8.685889638065037), "12"},
        // frequency
        {"freq", Mode::kNormal, 440, "440"},
        {"freq", Mode::kNormal, 4900, "4.90k"},
        {"freq", Mode::kShort, 4900, "4.9k"},
        {"freq", Mode::kNormal, 20000, "20.0k"},
        {"freq", Mode::kShort, 20000, "20k"},
        {"freq", Mode::kNormal, 20, "20.0"},
        {"freq", Mode::kShort, 20, "20"},
        {"freq", Mode::kShort, 9.5, "9.5"},
        {"freq", Mode::kCompact, 999.96, "1.00k"},
        {"freq", Mode::kPrecise, 4900, "4900.00"},
        // bandwidth
        {"bw", Mode::kNormal, 1.15, "1.15"},
        {"bw", Mode::kShort, 2.75, "2.75"},
        {"bw", Mode::kPrecise, 1.15, "1.150"},
        // ratio (decimals 2)
        {"ratio", Mode::kNormal, 0.02, "50.0:1"},
        {"ratio", Mode::kNormal, 0.952, "1.05:1"},
        {"ratio", Mode::kNormal, 0.999, "1.00:1"},
        {"ratio", Mode::kNormal, 1.001, "1:1.00"},
        {"ratio", Mode::kNormal, 4, "1:4.00"},
        {"ratio", Mode::kNormal, 20, "1:20.0"},
        {"ratio", Mode::kShort, 0.25, "4.0:1"},
        {"ratio", Mode::kShort, 0.02, "50:1"},
        {"ratio", Mode::kShort, 20, "1:20"},
        // a ratio value of 0 or below has no reciprocal: the "1:" form
        {"ratio", Mode::kNormal, 0.0, "1:0.00"},
        {"ratio", Mode::kNormal, -2.0, "1:-2.00"},
        // time (scale 0.001)
        {"time", Mode::kNormal, 0.0025, "2.50"},
        {"time", Mode::kNormal, 0.035, "35.0"},
        {"time", Mode::kNormal, 0.75, "750"},
        {"time", Mode::kNormal, 2.5, "2500"},
        {"time", Mode::kShort, 0.0025, "2.5"},
        {"time", Mode::kShort, 0.035, "35"},
        {"time", Mode::kShort, 0.75, "750"},
        {"time", Mode::kShort, 2.5, "2.5*"},
        {"time", Mode::kShort, 25.0, "25*"},
        {"time", Mode::kShort, 0.00004, "0"},
        // real (decimals 2), percent
        {"real", Mode::kNormal, -1.8, "-1.80"},
        {"real", Mode::kShort, 0.05, "0.1"},
        {"real", Mode::kShort, 1184.24, "1184"},
        {"real", Mode::kShort, -0.04, "0.0"},
        {"percent", Mode::kNormal, -0.055, "-5.5"},
        {"percent", Mode::kShort, 0.5, "50"},
        // enumeration without names: the integer
        {"enum", Mode::kNormal, 2.4, "2"},
        {"enum-enable", Mode::kNormal, 1, "On"},
        {"enum-enable", Mode::kShort, 0, "Off"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.converter) + " mode " + std::to_string(int(c.mode)) + " value " +
                     std::to_string(c.value));
        CAudioParamConverter* cvt = converter(c.converter);
        auto info = record(cvt, 0, 1000); // text forms do not clamp; the states count from 0
        // The third argument is the parameter data. It can be null here because just the "text"
        // converter is shown to need it, and that one has its own test.
        EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, c.mode, c.value), CString(c.text));
    }
}

// The band modes of the equalizer: names from the record, short names, and
// values beyond the names.
TEST_F(Converters, EnumerationNamesFromTheRecord)
{
    CAudioParamConverter* cvt = converter("enum");
    auto info = record(cvt, 0, 3);
    // States are separated by semicolons, and a bar puts a short name behind the full one. These
    // three names cover indexes 0 to 2, while the range goes on to 3.
    ASSERT_OK(info->parseStateNames(CString("Off;Peaking;Lo-shelf|Lo-shlf")));

    // Compact takes the short name, and Short cuts to three characters, "Lo-" here. Values past
    // the last name and below the first both read "Reserve", whose short form is "Rsv" and not its
    // first three letters.
    const FormatCase cases[] = {
        {"enum", Mode::kNormal, 2, "Lo-shelf"},
        {"enum", Mode::kPrecise, 2, "Lo-shelf"},
        {"enum", Mode::kCompact, 2, "Lo-shlf"},
        {"enum", Mode::kShort, 2, "Lo-"},
        {"enum", Mode::kNormal, 3, "Reserve"},
        {"enum", Mode::kCompact, 3, "Reserve"},
        {"enum", Mode::kShort, 3, "Rsv"},
        {"enum", Mode::kNormal, -1, "Reserve"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, c.mode, c.value), CString(c.text));
    }
    // Names are matched without regard to case or surrounding blanks, and text may follow the
    // name: "Peaking extra" still finds Peaking. A number is taken as the value itself.
    const std::pair<const char*, double> texts[] = {
        {"lo-shelf", 2}, {"  LO-SHLF\t", 2}, {"peaking", 1}, {"Peaking extra", 1}, {"2", 2}};
    for (const auto& [text, value] : texts) {
        SCOPED_TRACE(text);
        bool ok = false;
        EXPECT_EQ(cvt->textToValue(*info, 0, CString(text), &ok), value);
        EXPECT_TRUE(ok);
    }
}

// The converter's own names come first; indexes beyond them read the
// record's lists at the same index.
TEST_F(Converters, EnumerationOwnNamesBeforeTheRecords)
{
    // Two names belong to the converter, so indexes 0 and 1 are its own. The record's "x" and "y"
    // hold the same two places and are never shown; "Gamma" is reached because it stands at index
    // 2.
    CAudioParamConverter* cvt =
        makeConverter("audio:cvt-enum", "modes", {{"state-names", "Alpha|Al;Beta"}, {"is-boolean", "false"}});
    ASSERT_NE(cvt, nullptr);
    // The range starts at 10, so a value's index is the value less 10: 10 is Alpha, 12 is Gamma,
    // and 13 is index 3, beyond both lists.
    auto info = record(cvt, 10, 13);
    ASSERT_OK(info->parseStateNames(CString("x;y;Gamma|Gm")));
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, 10), CString("Alpha"));
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kCompact, 10), CString("Al"));
    // Beta has no short name, so the compact form falls back to the full one.
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kCompact, 11), CString("Beta"));
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, 12), CString("Gamma"));
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, 13), CString("Reserve"));
    // Names of both lists can be read back, short ones too, and the index is added to the minimum:
    // "gm" is index 2, so 12. The flag pointer may be null.
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("beta"), nullptr), 11);
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("gm"), nullptr), 12);
    // not boolean: "true" is no name here
    bool ok = true;
    // Refused text again gives the minimum, 10. The flag is preset to true so that false can only
    // come from the converter.
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("true"), &ok), 10);
    EXPECT_FALSE(ok);
}

// The first switch entry is shown and read by name by the frequency and
// percent converters.
TEST_F(Converters, FirstSwitchEntry)
{
    for (const char* name : {"freq", "percent"}) {
        SCOPED_TRACE(name);
        CAudioParamConverter* cvt = converter(name);
        auto info = record(cvt, 20, 20000);
        // The switch value 0 lies below the range on purpose: it stands for a state outside the
        // normal scale, with a name instead of a number.
        info->switchValues.add(0.0);
        info->switchNames.add(CString("Off"));
        bool ok = false;
        EXPECT_EQ(cvt->textToValue(*info, 0, CString("Off"), &ok), 20); // 0 clamped
        EXPECT_TRUE(ok);
        // The unclamped reading gives 20 as well, not the entry's raw 0.
        EXPECT_EQ(cvt->textToValueUnclamped(*info, 0, CString("Off"), &ok), 20);
        // The name belongs to the switch value and not to the bottom of the range, so 20 is
        // written as a number.
        EXPECT_NE(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, 20), CString("Off"));
        // The switch value is matched with some tolerance: 0.004 still reads as "Off".
        EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, 0.004), CString("Off"));
        // Unlike enumeration names, the switch name is case-sensitive: "off" is refused and gives
        // the minimum.
        EXPECT_EQ(cvt->textToValue(*info, 0, CString("off"), &ok), 20);
        EXPECT_FALSE(ok);
    }
}

// The parameter's value is the id of a string kept in the parameter data, not the text itself. An
// id without a string and missing data both give an empty text.
TEST_F(Converters, TextShowsTheStringItem)
{
    CAudioParamConverter* cvt = converter("text");
    auto info = record(cvt, 0, 8388608);
    CAudioParamData data;
    const int32_t id = data.addString(CString("Vocal"));
    EXPECT_EQ(cvt->valueToText(*info, 0, &data, Mode::kShort, id), CString("Vocal"));
    EXPECT_EQ(cvt->valueToText(*info, 0, &data, Mode::kNormal, id + 1), CString(""));
    EXPECT_EQ(cvt->valueToText(*info, 0, nullptr, Mode::kNormal, id), CString(""));
}

// One point on a converter's curve, checked in both directions. The converter is held by pointer
// because some rows use one configured in the test itself.
struct MapCase {
    const char* label;
    CAudioParamConverter* converter;
    double min, max;
    double norm, plain;
};

// normToPlain and plainToNorm are inverse along each converter's curve.
TEST_F(Converters, NormalizedMappings)
{
    // A threshold t splits the curve at plain 1. With t = 0.75 and the range 0.5 to 4, norms 0 to
    // 0.75 run logarithmically from 0.5 to 1 and norms 0.75 to 1 from 1 to 4. Halfway along each
    // part, 0.375 gives sqrt(0.5) and 0.875 gives 2.
    CAudioParamConverter* threshold =
        makeConverter("audio:cvt-gain", "threshold", {{"scale-threshold", "0.75"}, {"decimals", "1"}});
    // The power is applied as a root on the way to plain: 0.25 to the power 1/2 is 0.5, so a
    // quarter of the travel already reaches the geometric mean.
    CAudioParamConverter* powered = makeConverter("audio:cvt-freq", "powered", {{"scale-power", "2"}});
    // With the threshold at 1 no upper part is left, so the top of the travel gives plain 1 and
    // the maximum of 4 is not reached.
    CAudioParamConverter* topThreshold = makeConverter("audio:cvt-gain", "top", {{"scale-threshold", "1"}});
    CAudioParamConverter* logTime = makeConverter("audio:cvt-time", "logtime", {{"scale", "0.001"}, {"is-log", "true"}});
    // The exact form is linear, so 0.5 on 0 to 0.5 gives 0.25, where the default square law gives
    // about a quarter of the range.
    CAudioParamConverter* exactTime = makeConverter("audio:cvt-time", "exact", {{"scale", "0.001"}, {"is-exact", "true"}});
    // The cases below dereference these pointers, so a converter that could not be made must end
    // the test here.
    ASSERT_TRUE(threshold && powered && topThreshold && logTime && exactTime);

    // Enumeration rows land on halves: 0.625 of 0 to 4 is 2.5 and gives 3, and 0.375 of -4 to 0 is
    // -2.5 and gives -3. The square laws scale the span by the squared norm: 0.0001 + 0.4999 *
    // 0.25 is 0.125075. The falling range needs no special form: 5 + 0.25 * (-10) is 2.5.
    const MapCase cases[] = {
        {"log midpoint is the geometric mean", converter("freq"), 20, 20000, 0.5, 632.4555320336758},
        {"log bottom", converter("freq"), 20, 20000, 0, 20},
        {"log top", converter("freq"), 20, 20000, 1, 20000},
        {"log power 2", powered, 20, 20000, 0.25, 632.4555320336758},
        {"threshold: plain 1 at t", threshold, 0.5, 4, 0.75, 1.0},
        {"threshold: top", threshold, 0.5, 4, 1, 4},
        {"threshold: bottom", threshold, 0.5, 4, 0, 0.5},
        {"threshold: below t", threshold, 0.5, 4, 0.375, std::sqrt(0.5)},
        {"threshold: above t", threshold, 0.5, 4, 0.875, 2},
        {"threshold 1: the top is plain 1", topThreshold, 0.5, 4, 1, 1.0},
        {"threshold 1: below", topThreshold, 0.5, 4, 0.5, std::sqrt(0.5)},
        {"round up from a half", converter("enum"), 0, 4, 0.625, 3},
        {"round a half-step", converter("enum"), 0, 4, 0.375, 2},
        {"round negative half away from zero", converter("enum"), -4, 0, 0.375, -3},
        {"bandwidth square law", converter("bw"), 0.01, 7, 0.5, 0.01 + 6.99 * 0.25},
        {"time square law", converter("time"), 0.0001, 0.5, 0.5, 0.125075},
        {"time log", logTime, 0.001, 1, 0.5, std::sqrt(0.001)},
        {"time exact", exactTime, 0, 0.5, 0.5, 0.25},
        {"ratio along the arc tangent", converter("ratio"), 0.02, 1, 0.5, std::tan((std::atan(0.02) + std::atan(1.0)) / 2)},
        {"linear", converter("real"), -5, 5, 0.25, -2.5},
        {"linear falling range", converter("real"), 5, -5, 0.25, 2.5},
        {"percent", converter("percent"), -0.15, 0.15, 0.5, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto info = record(c.converter, c.min, c.max);
        const double plain = c.converter->normToPlain(*info, 0, c.norm);
        // The tiny constant only matters where the expected value is 0; there the result has to be
        // zero for all practical purposes.
        EXPECT_NEAR(plain, c.plain, std::fabs(c.plain) * 1e-14 + 1e-300);
        // Rounding cannot be undone, so the way back is skipped for the enumeration: 0.625 gives
        // 3, but 3 on 0 to 4 lies at 0.75. The pointer comparison relies on converter() returning
        // the same object for the same name.
        if (c.converter != converter("enum")) {
            EXPECT_NEAR(c.converter->plainToNorm(*info, 0, c.plain), c.norm, 1e-14);
        }
    }
}

// The exact figure of the geometric mean, and back to one half.
TEST_F(Converters, LogMidpointIsExact)
{
    CAudioParamConverter* cvt = converter("freq");
    auto info = record(cvt, 20, 20000);
    // The mean is sqrt(20 * 20000). EXPECT_DOUBLE_EQ allows four units in the last place, which is
    // tighter here than the relative 1e-14 of the table above.
    EXPECT_DOUBLE_EQ(cvt->normToPlain(*info, 0, 0.5), 632.4555320336758);
    EXPECT_DOUBLE_EQ(cvt->plainToNorm(*info, 0, 632.4555320336758), 0.5);
}

// Display values are user units; displayToNorm clamps before mapping.
TEST_F(Converters, DisplayMappings)
{
    struct Case {
        const char* name;
        double min, max;
        double norm, display;
    };
    // The gain range is -3 to 9 dB and display values are linear in decibels, so a quarter of the
    // travel is -3 + 12 / 4 = 0 dB. Percent shows 0.15 as 15 and time shows 0.5 s as 500 ms, while
    // frequency and real show the plain value.
    const Case cases[] = {
        {"gain", 0.7079457843841379, 2.8183829312644537, 1.0, 9.0},
        {"gain", 0.7079457843841379, 2.8183829312644537, 0.25, 0.0},
        {"percent", -0.15, 0.15, 1.0, 15.0},
        {"time", 0.0001, 0.5, 1.0, 500.0},
        {"freq", 20, 20000, 0.5, 632.4555320336758},
        {"real", 0, 40, 0.5, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverter* cvt = converter(c.name);
        auto info = record(cvt, c.min, c.max);
        EXPECT_NEAR(cvt->normToDisplay(*info, 0, c.norm), c.display, 1e-12);
        EXPECT_NEAR(cvt->displayToNorm(*info, 0, c.display), c.norm, 1e-12);
        // beyond the maximum: exactly the maximum's normalized value
        const double beyond = std::fabs(cvt->normToDisplay(*info, 0, 1.0)) * 2 + 1000;
        // Twice the top's magnitude plus 1000 is above the maximum in every row; for gain it is 9
        // * 2 + 1000 = 1018. Equality is exact because the clamp puts the value on the maximum
        // before the curve is applied.
        EXPECT_EQ(cvt->displayToNorm(*info, 0, beyond), cvt->plainToNorm(*info, 0, c.max));
    }
}

TEST_F(Converters, ClampingAcceptsAFallingRange)
{
    CAudioParamConverter* cvt = converter("real");
    // The minimum is above the maximum, so the clamp has to put the two ends in order first: 7 is
    // held to 5, -7 to -5, and 1 lies between them and stays.
    auto info = record(cvt, 5, -5);
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("7"), nullptr), 5);
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("-7"), nullptr), -5);
    EXPECT_EQ(cvt->textToValue(*info, 0, CString("1"), nullptr), 1);
}

// One set of attributes for a converter class, with the message it must be refused with.
struct ConfigCase {
    const char* tag;
    Attrs attrs;
    const char* message; // null: accepted
};

TEST_F(Converters, ConfigurationErrors)
{
    // Limits differ by class. Gain takes decimals from 0 to 10 and may omit them, ratio needs them
    // and refuses 0, and time needs a scale above 0. A threshold of exactly 1 is allowed. A power
    // that is not a number, "steep", is no error. A missing attribute shows in the message: as an
    // empty text for the ratio, hence the two spaces, and as 0.0000 for the time scale.
    const ConfigCase cases[] = {
        {"audio:cvt-gain", {{"scale-power", "0"}}, "Invalid 'scale-power' attribute value 0 specified."},
        {"audio:cvt-gain", {{"scale-power", "-1.5"}}, "Invalid 'scale-power' attribute value -1.5 specified."},
        {"audio:cvt-freq", {{"scale-power", "steep"}}, nullptr},
        {"audio:cvt-freq", {{"scale-threshold", "1.5"}}, "Invalid 'scale-threshold' attribute value 1.5 specified."},
        {"audio:cvt-freq", {{"scale-threshold", "1"}}, nullptr},
        {"audio:cvt-gain", {{"decimals", "11"}}, "Invalid 'decimals' attribute value 11 specified."},
        {"audio:cvt-gain", {{"decimals", "-1"}}, "Invalid 'decimals' attribute value -1 specified."},
        {"audio:cvt-gain", {}, nullptr},
        {"audio:cvt-ratio", {}, "Invalid decimals  specified."},
        {"audio:cvt-ratio", {{"decimals", "0"}}, "Invalid decimals 0 specified."},
        {"audio:cvt-ratio", {{"decimals", "10"}}, nullptr},
        {"audio:cvt-real", {{"decimals", "12"}}, "Invalid decimals 12 specified."},
        {"audio:cvt-real", {}, nullptr},
        {"audio:cvt-time", {}, "Invalid scale 0.0000 specified."},
        {"audio:cvt-time", {{"scale", "-0.5"}}, "Invalid scale -0.5000 specified."},
        {"audio:cvt-time", {{"scale", "1"}}, nullptr},
    };
    int index = 0;
    for (const ConfigCase& c : cases) {
        // Every case gets its own name, so the converters do not collide and the error check below
        // can tell that the message names this very one.
        const std::string name = "case" + std::to_string(index++);
        SCOPED_TRACE(name + " " + c.tag);
        CError* err = create(paramcvt, c.tag, name.c_str(), c.attrs);
        if (c.message == nullptr) {
            EXPECT_OK(err);
        } else {
            // This has to stop the test on null, since the next check reads the error's second
            // line.
            ASSERT_NE(err, nullptr);
            // The converter's full name is the detail of the message's line.
            EXPECT_NE(err->lines[1].toStdString().find("audio.paramcvt." + name), std::string::npos)
                << errorText(err);
            EXPECT_ERROR(err, c.message);
        }
    }
}

TEST_F(Converters, AttributesOfTheProductsConverters)
{
    EXPECT_EQ(converter("gain")->getLabel(), CString("dB"));
    EXPECT_EQ(converter("time")->getLabel(), CString("ms"));
    EXPECT_TRUE(converter("enum-enable")->isDiscrete());
    EXPECT_FALSE(converter("gain")->isDiscrete());
    // The names and the boolean flag exist only on the enumeration class, so the general pointer
    // is cast and checked before use.
    auto* enable = dynamic_cast<CAudioParamConverterEnum*>(converter("enum-enable"));
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(enable->isBoolean());
    ASSERT_EQ(enable->getNames().count(), 2);
    // Short names stand at the same index as the full ones: index 1 is the state shown for the
    // value 1.
    EXPECT_EQ(enable->getShortNames()[1], CString("On"));
}

// Values from outside (host, damaged presets) never crash a conversion.
TEST_F(Converters, NonFiniteValuesAreWrittenWithoutFault)
{
    // Only getting through the calls is tested; the texts are discarded because no particular
    // wording is promised for such values.
    for (const char* name : {"gain", "freq", "bw", "ratio", "real", "percent", "time", "enum", "text"}) {
        SCOPED_TRACE(name);
        CAudioParamConverter* cvt = converter(name);
        auto info = record(cvt, 1, 10);
        const double inf = std::numeric_limits<double>::infinity();
        // NaN, the infinities and 1e300 fit no integer type, and converting them to one unchecked
        // is undefined in C++, which matters wherever a value becomes a name index or a string id.
        // Zero is here for the logarithm of the gain and the reciprocal of the ratio.
        for (double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 0.0})
            for (Mode m : {Mode::kNormal, Mode::kShort, Mode::kCompact, Mode::kPrecise})
                (void)cvt->valueToText(*info, 0, nullptr, m, v);
    }
}

} // namespace
