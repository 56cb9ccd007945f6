// Reading "def-values" texts into a default-value storage, and limiting
// stored values to the description record's ranges.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Reads plain decimal numbers, clamped to the component's range.
class DecimalConverter : public CAudioParamConverter {
public:
    // Text that is a number but lies outside the range is still accepted and becomes the nearer
    // bound; the caller learns through ok whether the text was accepted.
    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override
    {
        double value = 0.0;
        const bool accepted = parseNumber(text, value);
        return acceptClamped(info, component, accepted, value, ok);
    }
    double textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const override
    {
        double value = 0.0;
        return acceptUnclamped(parseNumber(text, value), value, 0.0, ok);
    }
    CString valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, ParamTextMode,
                        double value) const override
    {
        return formatFixed(value, 3);
    }
};

// The storage under test is the default-value storage inside info, so parse() fills a part of the
// same record that it reads the element size, type and converters from.
class ParamDefValues : public ::testing::Test {
protected:
    // A description record of `esize` components read by the decimal
    // converter, each bounded to min..max.
    void describe(int32_t esize, ParamDataType type, double min = -1e9, double max = 1e9)
    {
        // The scalars are replaced but the lists are only added to. A test that calls this more
        // than once must clear the three lists first, as the error cases do.
        info.elementSize = esize;
        info.dataType = type;
        for (int32_t k = 0; k < esize; ++k) {
            info.converters.add(&converter);
            info.minValues.add(min);
            info.maxValues.add(max);
        }
    }
    CError* parse(const char* text) { return storage().parseDefValues(CString::fromUtf8(text), info); }
    CAudioParamStorage& storage() { return info.getDefaultValues(); }
    std::vector<double> group(int32_t g)
    {
        const double* v = storage().groupValues(g);
        // A group without values may give a null pointer, which becomes an empty vector here. The
        // length is elements times components, since the values of one element lie side by side.
        return v ? std::vector<double>(v, v + storage().elementCount(g) * info.elementSize) : std::vector<double>();
    }
    std::vector<double> defaults()
    {
        // defaultCount() counts single numbers, not vectors: two elements of two components make
        // 4.
        return std::vector<double>(storage().defaults(), storage().defaults() + storage().defaultCount());
    }

    // Declared before info, so it is destroyed after it; the record keeps pointers to this
    // converter.
    DecimalConverter converter;
    CAudioParamInfo info;
};

TEST_F(ParamDefValues, GroupsElementsAndComponents)
{
    describe(2, ParamDataType::kFloat);
    // Semicolons separate groups, commas elements and blanks components: group 0 gets (1 2) and (3
    // 4), group 1 gets (5 6).
    ASSERT_OK(parse("1 2,3 4;5 6"));
    EXPECT_EQ(storage().groupCount(), 2);
    EXPECT_EQ(group(0), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(group(1), (std::vector<double>{5, 6}));
    // The defaults are the values of the first group alone; 5 and 6 do not enter them.
    EXPECT_EQ(defaults(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(storage().isLayoutValid());
}

TEST_F(ParamDefValues, Errors)
{
    // Positions count characters from 0 and name the place where a component was missing. "1 2,3"
    // runs out at its end, position 5, and "1;2 3" at the semicolon, position 1. A component too
    // many is a parsing error instead, and so are an empty piece and an empty text.
    const struct {
        int32_t esize;
        const char* text;
        const char* message;
    } cases[] = {
        {2, "1 2,3", "Not enough default elements at pos 5."}, {2, "1;2 3", "Not enough default elements at pos 1."},
        {2, "1 2 3", "Default values parsing error."},         {1, "1,x", "Default values parsing error."},
        {1, "1,,2", "Default values parsing error."},          {1, "", "Default values parsing error."},
    };
    for (const auto& c : cases) {
        info.converters.clear();
        info.minValues.clear();
        info.maxValues.clear();
        describe(c.esize, ParamDataType::kFloat);
        EXPECT_ERROR(parse(c.text), c.message) << '"' << c.text << '"';
    }
}

TEST_F(ParamDefValues, ElementSizeOneMakesThreeDefaultVectors)
{
    describe(1, ParamDataType::kFloat);
    ASSERT_OK(parse("126,700,4900"));
    EXPECT_EQ(storage().groupCount(), 1);
    EXPECT_EQ(group(0), (std::vector<double>{126, 700, 4900}));
    EXPECT_EQ(storage().defaultVectorCount(), 3);
}

TEST_F(ParamDefValues, OneValueStandsForEveryMissingElement)
{
    describe(1, ParamDataType::kFloat);
    ASSERT_OK(parse("0"));
    EXPECT_EQ(group(0), std::vector<double>{0});
    // Group 0 has only one element and group 5 does not exist. Both reads fall back to the
    // defaults, where the one vector given serves any element.
    EXPECT_EQ(storage().value(0, 2, 0), 0.0);
    EXPECT_EQ(storage().value(5, 1, 0), 0.0);
}

TEST_F(ParamDefValues, ConverterClampsToTheRange)
{
    describe(1, ParamDataType::kFloat, 0.0, 10.0);
    // Values out of range are no error: -5 becomes 0 and 20 becomes 10.
    ASSERT_OK(parse("-5,20,3.5"));
    EXPECT_EQ(group(0), (std::vector<double>{0, 10, 3.5}));
}

TEST_F(ParamDefValues, StringTextKeepsItsBlanks)
{
    describe(1, ParamDataType::kString);
    // A blank would separate components in float data; in string data it belongs to the text, so
    // this is one element.
    ASSERT_OK(parse("a b"));
    ASSERT_EQ(storage().elementCount(0), 1);
    EXPECT_EQ(storage().dataItems().getString(storage().itemId(0, 0)), CString("a b"));

    // A second reading replaces the first: group 0 has two elements afterwards, not three.
    ASSERT_OK(parse("1,2;3"));
    EXPECT_EQ(storage().elementCount(0), 2);
    EXPECT_EQ(storage().elementCount(1), 1);
    EXPECT_EQ(storage().dataItems().getString(storage().itemId(1, 0)), CString("3"));
    // The defaults are copies with items of their own.
    EXPECT_EQ(storage().dataItems().getString(storage().itemId(4, 1)), CString("2"));
}

TEST_F(ParamDefValues, RawPiecesBecomeEmptyItems)
{
    describe(1, ParamDataType::kRaw);
    ASSERT_OK(parse("abc,def"));
    ASSERT_EQ(storage().elementCount(0), 2);
    // The pieces "abc" and "def" count as elements, but their text is not kept. Each still gets a
    // real item, of the raw type and without content.
    const CAudioParamDataItem* item = storage().dataItems().find(storage().itemId(0, 1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type(), ParamDataType::kRaw);
    EXPECT_TRUE(storage().dataItems().getRaw(storage().itemId(0, 1)).isEmpty());
}

TEST_F(ParamDefValues, ClampValuesLimitsEveryComponent)
{
    // Component 0 falls from 10 to 0 (the bounds in either order), component
    // 1 rises from -1 to 1.
    info.elementSize = 2;
    // Filled by hand because describe() gives every component the same bounds.
    info.converters.add(&converter);
    info.converters.add(&converter);
    info.minValues.add(10.0);
    info.maxValues.add(0.0);
    info.minValues.add(-1.0);
    info.maxValues.add(1.0);
    CAudioParamStorage s;
    s.resetLayout({2, ParamDataType::kFloat, false, false});
    // Three elements of two components: (-3, 5), (12, -7) and (4, NaN).
    const double values[] = {-3, 5, 12, -7, 4, std::nan("")};
    CAudioParamChange change;
    change.layout = s.layout();
    change.elementCount = 3;
    // The change takes only a pointer, so the array has to live until the change has been applied.
    change.values = values;
    s.applyChange(change);
    s.clampValues(info);
    const double* v = s.groupValues(0);
    // Component 0 goes from -3, 12, 4 to 0, 10, 4, and component 1 from 5, -7, NaN to 1, -1, -1. A
    // value that is not a number thus ends at the minimum and does not stay in the storage.
    EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{0, 1, 10, -1, 4, -1}));
}

} // namespace
} // namespace zel::test
