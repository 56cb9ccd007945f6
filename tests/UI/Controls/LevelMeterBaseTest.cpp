// The level-meter base: the summary values across channels, their format,
// the channel export, the combination modes' names, freezing and the group
// change.

#include "UI/Controls/LevelMeterFixture.h"
#include "UI/Params/CValueList.h"

#include <cmath>

namespace zel::test {
namespace {

// Reads an attribute back as the text the meter wrote, so the checks below cover rounding and
// number format as well as the arithmetic.
std::string text(CObject* object, const char* attr)
{
    return object->getAttrString(CString(attr)).toStdString();
}

// "sum" and "avg" share one expectation: both average the levels, (0.5 + 0.25) / 2 = 0.375, before
// the conversion to dB. "rms" averages the squares and takes the root, about 0.395, which is why
// it reads higher. The peaks are not averaged in any of the three modes.
TEST_F(LevelMeterTest, ChannelsAverageIntoTheSummaryInEitherLevelMode)
{
    struct Case {
        const char* mode;
        const char* sum;
    };
    // dB(0.375) and dB(sqrt((0.25 + 0.0625) / 2)).
    const Case cases[] = {{"sum", "-8.52"}, {"rms", "-8.06"}, {"avg", "-8.52"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CRecordingMeter* m = nullptr;
        // The mode is part of the name because the meters of earlier passes still exist under the
        // same parent.
        ASSERT_OK(makeMeter((std::string("by-") + c.mode).c_str(), {{"combo-mode", c.mode}}, &m));
        CLevelMeterListener* l = listenerOf(m);
        feed(l, 0, 0.5, 0.5);
        feed(l, 1, 0.25, 0.9);
        EXPECT_EQ(text(m, "sum-value"), c.sum);
        EXPECT_EQ(text(m, "sum-peak"), "-0.92"); // the larger peak, dB(0.9)
    }
}

// The LFE is fed at full scale while no other channel exceeds 0.5, so letting it into either sum
// would shift the result visibly; the peak would read 0.00 instead of -6.02.
TEST_F(LevelMeterTest, SurroundLeavesOutTheLfeAndWeighsTheRearChannels)
{
    CRecordingMeter* surround = meter("surround");
    CLevelMeterListener* l = listenerOf(surround);
    ASSERT_NE(l, nullptr);
    // L, R, C, LFE, Ls, Rs
    const double levels[] = {0.5, 0.5, 0.5, 1.0, 0.25, 0.25};
    for (uint32_t c = 0; c < 6; ++c)
        feed(l, c, levels[c], levels[c]);
    // The factor 1.41 applies to the squared level of Ls and Rs, not to the level itself, and the
    // divisor is 5 because the LFE is not counted either. The numbers give 0.92625 / 5 = 0.18525,
    // whose root is about 0.430, or -7.32 dB.
    const double power = (3 * 0.25 + 2 * 0.0625 * 1.41) / 5;
    EXPECT_EQ(text(surround, "sum-value"),
              CLevelMeterBase::formatValue(CString("%1.2f"), levelToDb(std::sqrt(power))).toStdString());
    EXPECT_EQ(text(surround, "sum-peak"), "-6.02"); // the LFE's 1.0 is left out
}

TEST_F(LevelMeterTest, ValuesAreFormattedWithInfinityAndWithoutANegativeZero)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // The first two rows enclose the limit below which a value is written as "-inf". With "%1.2f",
    // -0.001 rounds to zero and loses its sign, while -0.01 survives the rounding and keeps it;
    // the padded "%5.0f" result keeps its "-0".
    const Case cases[] = {
        {"%1.2f", -222.2, "-inf"}, {"%1.2f", -222.1, "-222.10"}, {"%1.2f", -0.001, "0.00"},
        {"%1.2f", -0.01, "-0.01"}, {"%+.1f dB", 3.0, "+3.0 dB"}, {"%5.0f", -0.3, "   -0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLevelMeterBase::formatValue(CString(c.format), c.value).toStdString(), c.text) << c.format;

    struct FormatCase {
        const char* format;
        bool valid;
    };
    // A valid format has exactly one floating-point conversion, since a single double is all there
    // is to print. "%%" is literal text and does not count, and flags, width, precision and the
    // "l" in "%lf" are accepted. Other conversion types, a second conversion or a lone percent
    // sign at the end are refused.
    const FormatCase formats[] = {
        {"%1.2f", true}, {"%+8.3e dB", true}, {"100%% %g", true}, {"%lf", true},  {"", false},
        {"%s", false},   {"%d", false},       {"%f %f", false},   {"%n", false}, {"%1.2f%", false},
    };
    for (const FormatCase& f : formats)
        EXPECT_EQ(CLevelMeterBase::isValidFormat(CString(f.format)), f.valid) << f.format;

    // A faulty format from product data falls back to "%1.2f".
    CRecordingMeter* m = nullptr;
    ASSERT_OK(makeMeter("faulty", {{"out-format", "%s"}}, &m));
    CLevelMeterListener* l = listenerOf(m);
    feed(l, 0, 0.5, 0.5);
    EXPECT_EQ(text(m, "sum-value"), "-6.02");
}

TEST_F(LevelMeterTest, NoActiveChannelGivesInfinityForBothSums)
{
    // The record makes channel 0 active first, so the "-inf" texts below come from the reset and
    // not from a meter that never had data.
    feed(listener, 0, 0.5, 0.5);
    listener->resetLevels();
    EXPECT_EQ(text(stereo, "sum-value"), "-inf");
    EXPECT_EQ(text(stereo, "sum-peak"), "-inf");
}

TEST_F(LevelMeterTest, ModesAreExactLowerCaseNamesAndAListenerIsRequired)
{
    struct Case {
        const char* tag;
        const char* attr;
        const char* value;
        const char* error;
    };
    // "Max" differs from the accepted "max" in case alone. The last row uses that valid mode, so
    // the only thing left to fail is the listener that "test:bare-meter" lacks.
    const Case cases[] = {
        {"test:meter", "combo-mode", "Max", "Invalid combo mode."},
        {"test:meter", "combo-mode", "", "Invalid combo mode."},
        {"test:meter", "combo-mode-peak", "peak", "Invalid peak combo mode."},
        {"test:bare-meter", "combo-mode", "max", "At least one listener object is required."},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CRecordingMeter* m = nullptr;
        EXPECT_ERROR(makeMeter(("bad" + std::to_string(i++)).c_str(), {{c.attr, c.value}}, &m, c.tag), c.error);
    }
}

TEST_F(LevelMeterTest, AnInactiveChannelExportsTheValueOfAnActiveOneOfItsGroup)
{
    // Channels 0 and 1 in group 0, channel 2 alone in group 1.
    CObject* made = nullptr;
    // The listener takes its channel groups from a child list of this name: the position is the
    // channel, the item its group.
    ASSERT_OK(listener->createChild(&made, CString(CValueList::kTag), CString("group-per-channel-values"), false,
                                    nullptr, nullptr));
    auto* list = dynamic_cast<CValueList*>(made);
    ASSERT_NE(list, nullptr);
    CStringArray items;
    items.add(CString("0"));
    items.add(CString("0"));
    items.add(CString("1"));
    items.add(CString("x"));
    ASSERT_OK(list->setValues(items));
    ASSERT_EQ(listener->getChannelGroups().count(), 3); // "x" is no group

    feed(listener, 0, 0.5, 0.5);
    feed(listener, 2, 0.0, 0.0); // the table grows to three; then 2 is active
    listener->setChannelCount(4);
    auto* exported = dynamic_cast<CValueList*>(ui->findObject(CString("ui.exported")));
    ASSERT_NE(exported, nullptr);
    // Another record after the count went to four, so that the list read below has an entry for
    // channel 3 too.
    feed(listener, 0, 0.5, 0.5);
    ASSERT_EQ(exported->getCount(), 4);
    EXPECT_EQ(exported->getShownItem(0).toStdString(), "-6.02");
    EXPECT_EQ(exported->getShownItem(1).toStdString(), "-6.02"); // borrowed from channel 0
    EXPECT_EQ(exported->getShownItem(2).toStdString(), "-inf");
    EXPECT_EQ(exported->getShownItem(3).toStdString(), ""); // no group entry
}

TEST_F(LevelMeterTest, FreezeStopsEveryListenerUntilTheNextGroupChange)
{
    CObject* source = nullptr;
    ASSERT_OK(ui->createChild(&source, CString("core:object"), CString("freeze-button"), false, nullptr, nullptr));
    // Set by hand so that the 0 checked at the end shows the group change switching the source
    // button off.
    ASSERT_OK(source->setAttributeInt(CString("is-active"), 1));
    CAttrMap args;
    args.get("source").setText("ui.freeze-button");
    // Without a "state" the event freezes. Of the texts tried below, "true" releases and
    // "nonsense" freezes again, which leaves the listener frozen for the group change that
    // follows.
    ASSERT_OK(stereo->runEvent(CString("freeze"), args));
    EXPECT_TRUE(listener->isFrozen());
    args.get("state").setText("true");
    ASSERT_OK(stereo->runEvent(CString("freeze"), args));
    EXPECT_FALSE(listener->isFrozen());
    args.get("state").setText("nonsense");
    ASSERT_OK(stereo->runEvent(CString("freeze"), args));
    EXPECT_TRUE(listener->isFrozen());

    auto* selector = dynamic_cast<CParamGroupSelector*>(ui->findObject(CString("ui.groupsel")));
    ASSERT_NE(selector, nullptr);
    ASSERT_OK(selector->setAttributeInt(CString("group-index"), 1));
    EXPECT_FALSE(listener->isFrozen());
    EXPECT_EQ(source->getAttrInt(CString("is-active")), 0);
}

TEST_F(LevelMeterTest, TheBandLayoutParameterSetsChannelsOrBandsAndShowAllLetsOtherGroupsIn)
{
    CRecordingMeter* layout = meter("layout");
    CRecordingMeter* multiband = meter("multiband");
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(multiband, nullptr);
    CLevelMeterListener* channels = listenerOf(layout);
    CLevelMeterListener* bands = listenerOf(multiband);
    ASSERT_EQ(channels->getChannelCount(), 3);
    ASSERT_EQ(bands->getBandCount(), 3);
    EXPECT_TRUE(bands->areBandsFixed());

    // The gain (about 1.12) is above one half: records of group 2 are taken
    // while group 0 is selected, unless the listener ignores other groups.
    EXPECT_TRUE(layout->isShowingAllChannels());
    // The last two arguments are the band and then the group, so this is band 0 of group 2.
    feed(channels, 1, 0.5, 0.5, 0, 2);
    EXPECT_TRUE(channels->getChannel(1).active);
    // The same foreign group is dropped here: the channel table stays empty, so the record was
    // refused before any channel was added.
    feed(bands, 1, 0.5, 0.5, 0, 2);
    EXPECT_EQ(bands->getChannelCount(), 0);
    feed(bands, 1, 0.5, 0.5, 4, 0); // beyond the fixed bands
    // The record for channel 1 still grows the table to channels 0 and 1, but band 4 lies outside
    // the three fixed bands, so the channel is not activated and no band is added.
    ASSERT_EQ(bands->getChannelCount(), 2);
    EXPECT_FALSE(bands->getChannel(1).active);
    EXPECT_EQ(bands->getBandCount(), 3);
}

// No record is fed: assigning the channel groups is enough to fill the threshold table, which has
// one entry per channel, keyed by channel index.
TEST_F(LevelMeterTest, ThresholdsFollowTheChannelGroupsAndTheSelectedGroupPicksTheCurrentOne)
{
    CRecordingMeter* m = meter("thresholds");
    ASSERT_NE(m, nullptr);
    CLevelMeterListener* l = listenerOf(m);
    CObject* made = nullptr;
    ASSERT_OK(l->createChild(&made, CString(CValueList::kTag), CString("group-per-channel-values"), false, nullptr,
                             nullptr));
    auto* list = dynamic_cast<CValueList*>(made);
    ASSERT_NE(list, nullptr);
    // Channels 0 and 2 in group 0, channel 1 in group 3.
    CStringArray items;
    for (const char* group : {"0", "3", "0"})
        items.add(CString(group));
    ASSERT_OK(list->setValues(items));
    // Element 0 of the gain is 1 dB in every group (its default), negated.
    const CTreeMap<int32_t, double>& table = m->getThresholds();
    ASSERT_EQ(table.count(), 3u);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(*table.lookup(k), -1.0) << k;
    // The result is a channel index into the table, not a level in dB. Channels 0 and 2 both
    // belong to group 0, and the later one wins.
    EXPECT_EQ(m->getCurrentThreshold(), 2); // the last channel of group 0
}

} // namespace
} // namespace zel::test
