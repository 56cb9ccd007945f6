// Parameter definitions ("audio:param"): every message of their init with
// its arguments, the flags, the layouts of float and string data, ranges
// written in each converter's text form, state names, switch entries and
// default values.
#include "support/ParamTestTree.h"
#include "Audio/Params/CAudioParamStorage.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Both helpers leave the definition made last in def, so a later call replaces what an earlier one
// left there. Tests of a failure call define() and check the error themselves. Tests of a result
// call defined(), which turns an error into a test failure and hands out the record by reference.
class ParamDef : public ParamTestTree {
protected:
    // Creates a definition under "params"; the error of its init, or null.
    CError* define(const char* name, const Attrs& attrs)
    {
        // Starts as null, so that a creation that makes no object leaves def null as well: a
        // dynamic_cast of null is null.
        CObject* made = nullptr;
        CError* err = create(params, "audio:param", name, attrs, &made);
        def = dynamic_cast<CAudioParamDef*>(made);
        return err;
    }
    // A definition that must initialise; its record.
    const CAudioParamInfo& defined(const char* name, const Attrs& attrs)
    {
        CError* err = define(name, attrs);
        // EXPECT, not ASSERT: the ASSERT macros return without a value and so cannot stand in a
        // function that returns one. The text after << is built only when the check fails, so
        // errorText() is asked only about a real error, and that must happen before the release in
        // the next line.
        EXPECT_EQ(err, nullptr) << errorText(err);
        CError::release(err);
        return def->getInfo();
    }

    CAudioParamDef* def = nullptr;
};

// One definition that must fail. A null message means that only the presence of an error and its
// location line are checked, not its wording.
struct FailCase {
    const char* label;
    Attrs attrs;
    const char* message;
};

TEST_F(ParamDef, InitMessages)
{
    // Each case gives just enough attributes to get past the checks before the one it is after.
    // The element size is judged before the converters: the two-component string and raw cases
    // name no converter and still get the size message. The value at fault is quoted as written,
    // so an absent size leaves two blanks in its message and an absent converter leaves empty
    // quotes. A run of blanks separates like a single one, as "-3    0" counts as 2 values.
    // Components are counted from 0, so the equal pair 5 and 5 is in element 1.
    const FailCase cases[] = {
        {"element size absent", {{"converter", "shared::audio.paramcvt.gain"}}, "Invalid element size  specified."},
        {"element size 0", {{"element-size", "0"}}, "Invalid element size 0 specified."},
        {"element size not a number", {{"element-size", "two"}}, "Invalid element size two specified."},
        {"string data of two components",
         {{"element-size", "2"}, {"data-type", "string"}},
         "Invalid element size 2 for non-float data specified."},
        {"raw data of two components",
         {{"element-size", "2"}, {"data-type", "raw"}},
         "Invalid element size 2 for non-float data specified."},
        {"only the first of three converters",
         {{"element-size", "3"}, {"converter", "shared::audio.paramcvt.gain"}},
         "Audio parameter converter '' not found."},
        {"converter that is no converter",
         {{"element-size", "1"}, {"converter", "shared::audio"}},
         "Audio parameter converter 'shared::audio' not found."},
        {"two minimum values for three components",
         {{"element-size", "3"},
          {"converter", "shared::audio.paramcvt.gain"},
          {"converter2", "shared::audio.paramcvt.gain"},
          {"converter3", "shared::audio.paramcvt.gain"},
          {"min-values", "-3    0"},
          {"max-values", "1 2 3"}},
         "Not enough minimum values defined 2 (should be 3)."},
        {"one maximum value for two components",
         {{"element-size", "2"},
          {"converter", "shared::audio.paramcvt.real"},
          {"converter2", "shared::audio.paramcvt.real"},
          {"min-values", "0 0"},
          {"max-values", "1"}},
         "Not enough maximum values defined 1 (should be 2)."},
        {"equal bounds in the second component",
         {{"element-size", "2"},
          {"converter", "shared::audio.paramcvt.real"},
          {"converter2", "shared::audio.paramcvt.real"},
          {"min-values", "0 5"},
          {"max-values", "1 5"}},
         "Zero default min-max values difference detected in element 1."},
        {"missing stored state list",
         {{"element-size", "1"},
          {"converter", "shared::audio.paramcvt.enum"},
          {"min-values", "0"},
          {"max-values", "4"},
          {"state-names", "@verevuro-presets"},
          {"def-values", "3"}},
         "No state names data available in '@verevuro-presets'."},
        {"a default outside the converter's text forms",
         {{"element-size", "1"},
          {"converter", "shared::audio.paramcvt.real"},
          {"min-values", "0"},
          {"max-values", "1"},
          {"def-values", "half"}},
         nullptr},
        {"a float definition without defaults",
         {{"element-size", "1"}, {"converter", "shared::audio.paramcvt.real"}, {"min-values", "0"}, {"max-values", "1"}},
         nullptr},
    };
    // Gives the cases names of their own, p0, p1 and so on, because they are all created under the
    // same parent and the location line is searched for the name.
    int index = 0;
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "p" + std::to_string(index++);
        CError* err = define(name.c_str(), c.attrs);
        // Ends the test when no error came, since the lines below read its text.
        ASSERT_NE(err, nullptr);
        // Every failure names the definition in a location line.
        EXPECT_NE(errorText(err).find("// params." + name), std::string::npos) << errorText(err);
        // The location is checked before this point because the error is finished with in either
        // branch: only the branch without a message releases it by hand.
        if (c.message != nullptr) {
            EXPECT_ERROR(err, c.message);
        } else {
            CError::release(err); // the default-value reader's own message
        }
    }
}

TEST_F(ParamDef, ProductBandGain)
{
    // The range and the defaults are written in decibels and stored as factors, 10 to the power of
    // dB / 20. The commas in "0,0,0" separate elements, so this is one group of three elements and
    // not three components.
    const CAudioParamInfo& info = defined("gain", {{"element-size", "1"},
                                                   {"converter", "shared::audio.paramcvt.gain"},
                                                   {"min-values", "-3"},
                                                   {"max-values", "9"},
                                                   {"def-values", "0,0,0"},
                                                   {"is-storable", "true"},
                                                   {"is-global", "true"},
                                                   {"visual-name", "Filter gain"}});
    EXPECT_EQ(info.elementSize, 1);
    EXPECT_TRUE(info.isFloat());
    // -3 dB is 10^(-3/20) = 0.7079, and 9 dB below is 10^(9/20) = 2.8184.
    EXPECT_DOUBLE_EQ(info.minValues[0], 0.7079457843841379);
    EXPECT_DOUBLE_EQ(info.maxValues[0], 2.8183829312644537);
    // Compares pointers: the record refers to the same converter object that the test tree finds
    // under this name.
    EXPECT_EQ(info.converters[0], converter("gain"));
    EXPECT_EQ(info.visualName, CString("Filter gain"));
    EXPECT_EQ(info.fullName, CString("params.gain"));
    EXPECT_TRUE(info.storable && info.global && !info.persistent);
    // Stops here if the group is missing, because the next two lines read group 0.
    ASSERT_EQ(info.getDefaultValues().groupCount(), 1);
    EXPECT_EQ(info.getDefaultValues().elementCount(0), 3);
    // Group 0, element 2, component 0: 0 dB is the factor 10^0, which is exactly 1.0.
    EXPECT_EQ(info.getDefaultValues().value(0, 2, 0), 1.0);
}

// Ranges are written in each converter's own text form.
TEST_F(ParamDef, RangesInTheConvertersTextForms)
{
    // lo and hi are the stored numbers expected for the texts min and max.
    struct Case {
        const char* converter;
        const char* min;
        const char* max;
        double lo, hi;
    };
    // The stored number often differs from the text. "50:1" becomes 1/50 = 0.02, but "1:1" stops
    // at 0.999 and does not reach 1. A time of "0.1" is stored as a thousandth of that, 0.0001,
    // and a percentage as a hundredth, so "-15.0" gives -0.15. "21k" is 21000, and the state names
    // Off and On give 0 and 1. The last row shows that a minimum above the maximum is accepted and
    // kept in that order; only equal bounds are refused.
    const Case cases[] = {
        {"ratio", "50:1", "1:1", 0.02, 0.999},
        {"time", "0.1", "400.0", 0.0001, 0.4},
        {"percent", "-15.0", "15.0", -0.15, 0.15},
        {"freq", "20", "21k", 20, 21000},
        {"enum-enable", "Off", "On", 0, 1},
        {"real", "10", "-10", 10, -10}, // a falling range
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converter);
        const std::string path = std::string("shared::audio.paramcvt.") + c.converter;
        const std::string name = "r" + std::to_string(index++);
        // The minimum serves as the default too. A float definition without defaults fails, and
        // this text is sure to be one the converter can read.
        const CAudioParamInfo& info = defined(name.c_str(), {{"element-size", "1"},
                                                             {"converter", path.c_str()},
                                                             {"min-values", c.min},
                                                             {"max-values", c.max},
                                                             {"def-values", c.min}});
        // The tolerance leaves room for rounding in the small scaled values only. Near 21000
        // neighbouring doubles lie further apart than 1e-15, so there the result must be exact.
        EXPECT_NEAR(info.minValues[0], c.lo, 1e-15);
        EXPECT_NEAR(info.maxValues[0], c.hi, 1e-15);
    }
}

TEST_F(ParamDef, Flags)
{
    // The flag attributes of one case, and the three flags expected in the record.
    struct Case {
        Attrs flags;
        bool persistent, storable, global;
    };
    // The flags depend on each other. Storable makes a parameter global even where "is-global"
    // says false, as in the third case. Persistent wins over storable: with both set to true, the
    // fourth case ends with storable false, yet global is still true. Without attributes all three
    // are false.
    const Case cases[] = {
        {{}, false, false, false},
        {{{"is-global", "true"}}, false, false, true},
        {{{"is-storable", "true"}, {"is-global", "false"}}, false, true, true},
        {{{"is-persistent", "true"}, {"is-storable", "true"}}, true, false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(index++);
        // The cases have no label, so the name tells which one failed: f2 is the third.
        SCOPED_TRACE(name);
        Attrs attrs = {{"element-size", "1"},
                       {"converter", "shared::audio.paramcvt.real"},
                       {"min-values", "0"},
                       {"max-values", "1"},
                       {"def-values", "0"}};
        // The base attributes alone make a valid definition, so the flags added here are the only
        // difference between the cases.
        attrs.insert(attrs.end(), c.flags.begin(), c.flags.end());
        const CAudioParamInfo& info = defined(name.c_str(), attrs);
        EXPECT_EQ(info.persistent, c.persistent);
        EXPECT_EQ(info.storable, c.storable);
        EXPECT_EQ(info.global, c.global);
    }
}

TEST_F(ParamDef, DataTypes)
{
    // Only the exact word "string" (or "raw") makes item data.
    const CAudioParamInfo& upper = defined("upper", {{"element-size", "1"},
                                                     {"data-type", "String"},
                                                     {"converter", "shared::audio.paramcvt.real"},
                                                     {"min-values", "0"},
                                                     {"max-values", "1"},
                                                     {"def-values", "0.5"}});
    // The capital letter in "String" is enough to miss the word. The type falls back to float
    // without an error, which is why this definition needs a range and a default.
    EXPECT_EQ(upper.dataType, ParamDataType::kFloat);

    // Strings: the range is the item ids whatever "min-values" says, and no
    // defaults give one group holding one empty text.
    const CAudioParamInfo& text = defined("name", {{"element-size", "1"},
                                                   {"data-type", "string"},
                                                   {"converter", "shared::audio.paramcvt.text"},
                                                   {"min-values", "5"},
                                                   {"max-values", "6"}});
    EXPECT_EQ(text.dataType, ParamDataType::kString);
    EXPECT_EQ(text.minValues[0], 0.0);
    EXPECT_EQ(text.maxValues[0], 8388608.0);
    const CAudioParamStorage& defaults = text.getDefaultValues();
    // Both counts are asserted because the line after them looks up the item of group 0, element
    // 0.
    ASSERT_EQ(defaults.groupCount(), 1);
    ASSERT_EQ(defaults.elementCount(0), 1);
    // A string storage holds item ids in place of numbers. The text is found in two steps: the id
    // from the storage, then the item with that id from its data items.
    EXPECT_EQ(defaults.dataItems().getString(defaults.itemId(0, 0)), CString(""));

    // No range is given here and the definition still initialises, whereas a float definition with
    // too few minimum values fails.
    const CAudioParamInfo& raw = defined("blob", {{"element-size", "1"},
                                                  {"data-type", "raw"},
                                                  {"converter", "shared::audio.paramcvt.text"},
                                                  {"def-values", "x"}});
    EXPECT_EQ(raw.dataType, ParamDataType::kRaw);
}

TEST_F(ParamDef, SeveralComponentsEachWithItsConverter)
{
    // Blanks separate components and commas separate elements. "0 126,3 4.9k" is therefore element
    // 0 with 0 dB and 126, and element 1 with 3 dB and 4900. The ranges are read in the same way,
    // "-3 20" being the minimum of each component in turn, each in the text form of its own
    // converter.
    const CAudioParamInfo& info = defined("band", {{"element-size", "2"},
                                                   {"converter", "shared::audio.paramcvt.gain"},
                                                   {"converter2", "shared::audio.paramcvt.freq"},
                                                   {"min-values", "-3 20"},
                                                   {"max-values", "9 20k"},
                                                   {"def-values", "0 126,3 4.9k"},
                                                   {"is-single-group", "true"},
                                                   {"is-single-element", "true"}});
    EXPECT_EQ(info.converters[1], converter("freq"));
    EXPECT_EQ(info.maxValues[1], 20000);
    EXPECT_TRUE(info.singleGroup && info.singleElement);
    const CAudioParamStorage& defaults = info.getDefaultValues();
    ASSERT_EQ(defaults.elementCount(0), 2);
    // The arguments are group, element and component, so component 1 is the frequency, read by the
    // second converter.
    EXPECT_EQ(defaults.value(0, 0, 1), 126);
    EXPECT_EQ(defaults.value(0, 1, 1), 4900);
    EXPECT_EQ(defaults.value(0, 0, 0), 1.0);
}

TEST_F(ParamDef, StateNamesAndSwitchEntries)
{
    // Semicolons separate the states, and a bar separates a state's name from its short name. The
    // four states stand for the values 0 to 3, which is the range given above them.
    const CAudioParamInfo& mode = defined("mode", {{"element-size", "1"},
                                                   {"converter", "shared::audio.paramcvt.enum"},
                                                   {"min-values", "0"},
                                                   {"max-values", "3"},
                                                   {"state-names", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf"},
                                                   {"def-values", "2,1,Hi-shelf"}});
    ASSERT_EQ(mode.stateNames.count(), 4);
    EXPECT_EQ(mode.stateShortNames[3], CString("Hi-shlf"));
    // "Hi-shelf" is the state at index 3, so the third default is 3.
    EXPECT_EQ(mode.getDefaultValues().value(0, 2, 0), 3); // a default by state name

    // One switch value that is not a number, the "x", discards the whole list and the names with
    // it. The definition itself still initialises.
    const CAudioParamInfo& bad = defined("bad", {{"element-size", "1"},
                                                 {"converter", "shared::audio.paramcvt.freq"},
                                                 {"min-values", "20"},
                                                 {"max-values", "20000"},
                                                 {"switch-values", "0,x,5"},
                                                 {"switch-names", "Off,Mid,Top"},
                                                 {"def-values", "1000"}});
    EXPECT_TRUE(bad.switchValues.isEmpty());
    EXPECT_TRUE(bad.switchNames.isEmpty());

    const CAudioParamInfo& two = defined("two", {{"element-size", "1"},
                                                 {"converter", "shared::audio.paramcvt.freq"},
                                                 {"min-values", "20"},
                                                 {"max-values", "20000"},
                                                 {"switch-values", "20,30"},
                                                 {"switch-names", "Off"},
                                                 {"def-values", "Off"}});
    // There are two switch values but one name. The names are filled up with an empty one, so both
    // lists have the same length and can be read with one index.
    ASSERT_EQ(two.switchNames.count(), 2);
    EXPECT_EQ(two.switchNames[0], CString("Off"));
    EXPECT_TRUE(two.switchNames[1].isEmpty());
    EXPECT_EQ(two.getDefaultValues().value(0, 0, 0), 20); // the switch name as a default
    // 20.05 is not exactly the switch value 20, but it is close enough to be shown by that entry's
    // name.
    EXPECT_EQ(converter("freq")->valueToText(two, 0, nullptr, ParamTextMode::kNormal, 20.05), CString("Off"));
}

} // namespace
