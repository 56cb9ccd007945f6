/*
 * Checks how CAttrValue classifies what is stored in it and what each getter makes of it. A table
 * of cases is stored through store() and read back twice, so that converted and cached results
 * must agree. Later tests look at the flag bits directly, which tell the cached forms of a value
 * from the marks its owner sets. The last test covers CAttrMap, which holds such values by name.
 */
#include "Core/CAttrValue.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zel;

namespace {

// Names the setter that store() calls, not the resulting kind: Set::Text can end as kInt, kBool,
// kText or kEmpty, depending on the text.
enum class Set { Text, Int, Double, Ptr, Empty };

// One row of the table: what to store, the kind expected right after storing, and the result of
// each getter when called without a default.
struct ConversionCase {
    const char* label;
    Set how;
    // Null in the rows that use another setter, so only the Set::Text branch may read it.
    const char* text; // for Set::Text
    // Also carries the integers of Set::Int; a double holds every 32-bit integer exactly, so the
    // cast in store() loses nothing.
    double number;    // for Set::Int and Set::Double
    CAttrValue::Kind kind;
    bool asBool;
    int32_t asInt;
    double asDouble;
    const char* asText;
};

// Only its address is used, as a pointer that is not null.
int gPtrTarget;

// What each stored form reads back as, through every getter.
const ConversionCase kCases[] = {
    {"decimal integer", Set::Text, "12", 0, CAttrValue::kInt, true, 12, 12.0, "12"},
    {"negative integer", Set::Text, "-7", 0, CAttrValue::kInt, true, -7, -7.0, "-7"},
    {"zero", Set::Text, "0", 0, CAttrValue::kInt, false, 0, 0.0, "0"},
    {"leading zero stays text", Set::Text, "012", 0, CAttrValue::kText, true, 12, 12.0, "012"},
    {"plus sign stays text", Set::Text, "+5", 0, CAttrValue::kText, true, 0, 5.0, "+5"},
    {"hex stays text", Set::Text, "0x10", 0, CAttrValue::kText, false, 16, 0.0, "0x10"},
    {"minus zero stays text", Set::Text, "-0", 0, CAttrValue::kText, false, 0, -0.0, "-0"},
    {"decimal stays text", Set::Text, "2.5", 0, CAttrValue::kText, true, 0, 2.5, "2.5"},
    {"comma decimal", Set::Text, "1,5", 0, CAttrValue::kText, true, 0, 1.5, "1,5"},
    {"small decimal is false", Set::Text, "0.4", 0, CAttrValue::kText, false, 0, 0.4, "0.4"},
    {"true", Set::Text, "true", 0, CAttrValue::kBool, true, 1, 0.0, "true"},
    {"false", Set::Text, "false", 0, CAttrValue::kBool, false, 0, 0.0, "false"},
    {"capitalised True stays text", Set::Text, "True", 0, CAttrValue::kText, false, 0, 0.0, "True"},
    {"other text", Set::Text, "abc", 0, CAttrValue::kText, false, 0, 0.0, "abc"},
    {"empty text", Set::Text, "", 0, CAttrValue::kEmpty, false, 0, 0.0, ""},
    {"int 0", Set::Int, nullptr, 0, CAttrValue::kInt, false, 0, 0.0, "0"},
    {"int -42", Set::Int, nullptr, -42, CAttrValue::kInt, true, -42, -42.0, "-42"},
    {"double 2.5", Set::Double, nullptr, 2.5, CAttrValue::kDouble, true, 3, 2.5, "2.5000"},
    {"double -2.5", Set::Double, nullptr, -2.5, CAttrValue::kDouble, true, -3, -2.5, "-2.5000"},
    {"double 1/3", Set::Double, nullptr, 1.0 / 3.0, CAttrValue::kDouble, false, 0, 1.0 / 3.0, "0.3333"},
    {"double -0.25", Set::Double, nullptr, -0.25, CAttrValue::kDouble, false, 0, -0.25, "-0.2500"},
    {"double 0.4", Set::Double, nullptr, 0.4, CAttrValue::kDouble, false, 0, 0.4, "0.4000"},
    {"double -0.5", Set::Double, nullptr, -0.5, CAttrValue::kDouble, true, -1, -0.5, "-0.5000"},
    {"double 0", Set::Double, nullptr, 0.0, CAttrValue::kDouble, false, 0, 0.0, "0.0000"},
    {"double above int range", Set::Double, nullptr, 1e12, CAttrValue::kDouble, true, INT32_MAX, 1e12,
     "1000000000000.0000"},
    {"opaque", Set::Ptr, nullptr, 0, CAttrValue::kOpaque, false, 0, 0.0, ""},
    {"empty", Set::Empty, nullptr, 0, CAttrValue::kEmpty, false, 0, 0.0, ""},
};

// A new Set value needs its own case here; without one, the row would be tested against an
// untouched, empty value.
void store(CAttrValue& v, const ConversionCase& c)
{
    switch (c.how) {
    case Set::Text:
        v.setText(c.text);
        break;
    case Set::Int:
        v.setInt(int32_t(c.number));
        break;
    case Set::Double:
        v.setDouble(c.number);
        break;
    case Set::Ptr:
        v.setPtr(&gPtrTarget);
        break;
    case Set::Empty:
        v.setEmpty();
        break;
    }
}

// Text becomes an integer only in its plain spelling: "12" is kInt, while "012" stays text
// although getInt gives 12. Doubles round to the nearest integer with halves away from zero, and
// their bool follows the rounded value: 0.4 gives 0 and false, -0.5 gives -1 and true. Text
// converts separately for each getter, so "2.5" reads as integer 0 but as double 2.5 and true.
TEST(AttrValue, ConversionTable)
{
    for (const ConversionCase& c : kCases) {
        SCOPED_TRACE(c.label);
        CAttrValue v;
        store(v, c);
        EXPECT_EQ(v.getKind(), c.kind);
        // Twice: the first read converts and caches, the second must agree.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(v.getBool(), c.asBool);
            EXPECT_EQ(v.getInt(), c.asInt);
            // Exact comparison works because the expected values are written with the same
            // expressions. It does not tell -0.0 from 0.0, so the "-0" row says nothing about the
            // sign.
            EXPECT_EQ(v.getDouble(), c.asDouble);
            EXPECT_EQ(v.getString().toStdString(), c.asText);
        }
        EXPECT_EQ(v.getKind(), c.kind); // reading never changes the kind
    }
}

TEST(AttrValue, FailedConversionIsNotCachedAndGivesTheCallersDefault)
{
    CAttrValue v;
    v.setText("abc");
    // "abc" is no number, so the caller's default comes back. Its flag must stay clear: a cached
    // -5 would be returned to a later caller with another default.
    EXPECT_EQ(v.getInt(-5), -5);
    EXPECT_FALSE(v.flags & CAttrValue::kHasInt);
    EXPECT_EQ(v.getDouble(7.5), 7.5);
    EXPECT_FALSE(v.flags & CAttrValue::kHasDouble);

    // A bool read as a double fails: 0.0 also for true.
    v.setText("true");
    EXPECT_EQ(v.getDouble(), 0.0);
    EXPECT_FALSE(v.flags & CAttrValue::kHasDouble);

    v.setPtr(&gPtrTarget);
    EXPECT_EQ(v.getPtr(), &gPtrTarget);
    // Compares addresses: a pointer value has no text form, and the getter returns the shared
    // empty string without caching anything.
    EXPECT_EQ(&v.getString(), &CString::empty());
    EXPECT_FALSE(v.flags & CAttrValue::kHasText);
}

TEST(AttrValue, NewContentReplacesTheCachedFormsButKeepsTheOwnerFlags)
{
    CAttrValue v;
    v.setText("12");
    EXPECT_EQ(v.getString(), "12");
    // The integer was recognised when the text was stored; reading the text adds its flag beside
    // it.
    EXPECT_EQ(v.flags, CAttrValue::kHasInt | CAttrValue::kHasText);
    v.flags |= CAttrValue::kHandlerPending | CAttrValue::kHandlerLookedUp;

    v.setText("abc"); // the cached "12" text form must not survive
    // Getting 99 and not 12 shows that the old integer is gone. Only kHasText and the two owner
    // flags remain.
    EXPECT_EQ(v.getInt(99), 99);
    EXPECT_EQ(v.flags, CAttrValue::kHasText | CAttrValue::kHandlerPending | CAttrValue::kHandlerLookedUp);

    CAttrValue src;
    src.setDouble(2.5);
    // Reading the text first caches it in the source, so the assignment below has two forms to
    // carry over.
    EXPECT_EQ(src.getString(), "2.5000");
    // The content and its cached forms come from `src`, while the handler flags stay those of `v`;
    // `src` has none set.
    v.assign(src);
    EXPECT_EQ(v.getKind(), CAttrValue::kDouble);
    EXPECT_EQ(v.flags,
              CAttrValue::kHasDouble | CAttrValue::kHasText | CAttrValue::kHandlerPending |
                  CAttrValue::kHandlerLookedUp);
    EXPECT_EQ(v.getString(), "2.5000");

    // A copy made by copy construction (as a map copy does) takes no owner flags.
    CAttrValue copy(v);
    EXPECT_EQ(copy.flags, CAttrValue::kHasDouble | CAttrValue::kHasText);
    EXPECT_EQ(copy.nextPending, nullptr);
}

TEST(AttrValue, WideTextIsDetectedLikeNarrowText)
{
    CAttrValue v;
    // One more than the largest 32-bit integer, 2147483647.
    v.setText("2147483648"); // does not survive the integer round trip
    EXPECT_EQ(v.getKind(), CAttrValue::kText);

    CString wide("12");
    wide.widen(2);
    v.setText(wide);
    EXPECT_EQ(v.getKind(), CAttrValue::kInt);
    EXPECT_EQ(v.getInt(), 12);

    CString wideText("1.5");
    // U+20AC does not fit in one byte, so the string has to be wide, and the value must return it
    // that way.
    wideText.appendCodePoint(0x20AC);
    v.setText(wideText);
    EXPECT_EQ(v.getKind(), CAttrValue::kText);
    EXPECT_TRUE(v.getString().isWide());
}

TEST(AttrValue, DoubleOutsideTheRangesSaturates)
{
    CAttrValue v;
    v.setDouble(-1e300);
    EXPECT_EQ(v.getInt(), INT32_MIN);
    // This is the smallest 64-bit integer, -9223372036854775808, divided by 10000, which fits the
    // four decimals of the text form.
    EXPECT_EQ(v.getString(), "-922337203685477.5808");
    v.setDouble(std::numeric_limits<double>::quiet_NaN());
    // NaN counts as zero and not as a failed conversion, so the default `true` is not used.
    EXPECT_FALSE(v.getBool(true));
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.getString(), "0.0000");
}

TEST(AttrMap, GetInsertsFindValueDoesNotAndCopiesAreDeep)
{
    CAttrMap map;
    // A lookup of a missing name returns null and leaves the map empty; get() would have added an
    // entry.
    EXPECT_EQ(map.findValue("a"), nullptr);
    EXPECT_EQ(map.count(), 0u);
    CAttrValue& a = map.get("a");
    EXPECT_TRUE(a.isEmpty());
    a.setText("x");
    EXPECT_EQ(&map.get(CString("a")), &a); // stable address, no second entry

    CString wideName("a");
    wideName.widen(1);
    EXPECT_EQ(map.findValue(wideName), &a); // either width finds the same key

    map.get("b").setInt(3);
    CAttrMap copy(map);
    // "a" already exists in the copy, so this changes its text without adding an entry. The
    // original keeps "x".
    copy.get("a").setText("y");
    EXPECT_EQ(map.get("a").getString(), "x");
    EXPECT_EQ(copy.get("b").getInt(), 3);
    EXPECT_EQ(copy.count(), 2u);
}

} // namespace
