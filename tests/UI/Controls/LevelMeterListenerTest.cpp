// The level-meter listener: records taken, filtered and combined, channel
// and band tables, freezing, the inactivity timer, raw mode and the errors
// of its set-up.

#include "UI/Controls/LevelMeterFixture.h"

#include <cmath>

namespace zel::test {
namespace {

// Most tests push hand-made meter records into a listener with feed, whose arguments are channel,
// level, peak, band, group and name, and then read back the listener's tables and the calls its
// parent meter recorded. Levels and peaks go in as linear amplitudes, while getChannelValue gives
// decibels and combineChannel and combineBand stay linear. The recorded calls pile up across
// feeds, so a test that wants just the latest ones clears them first. In those calls an index of
// -1 stands for a reset of the whole table rather than for one entry.
TEST_F(LevelMeterTest, DecibelsOfSilenceAreTheFloorNeverMinusInfinity)
{
    EXPECT_DOUBLE_EQ(levelToDb(0.0), -300.0);
    EXPECT_NEAR(levelToDb(1.0), 0.0, 1e-12);
    // The sign is dropped before the logarithm: 20 * log10(0.5) is about -6.0206.
    EXPECT_NEAR(levelToDb(-0.5), -6.0206, 1e-4);

    feed(listener, 0, 0.0, 0.0);
    double value = 0.0;
    EXPECT_TRUE(listener->getChannelValue(0, false, value));
    EXPECT_DOUBLE_EQ(value, -300.0);
    // The number stops at -300, but the meter's text for the same silence reads "-inf".
    EXPECT_EQ(stereo->getAttrString(CString("sum-value")).toStdString(), "-inf");
}

TEST_F(LevelMeterTest, ARecordForChannelTwoMakesThreeChannelsOfWhichOnlyItIsActive)
{
    // The table grows to the record's index plus one, so channels 0 and 1 come into being as
    // inactive entries that read -300.
    feed(listener, 2, 0.5, 0.5);
    ASSERT_EQ(listener->getChannelCount(), 3);
    for (int c = 0; c < 2; ++c) {
        double value = 0.0;
        EXPECT_FALSE(listener->getChannelValue(c, false, value));
        EXPECT_DOUBLE_EQ(value, -300.0);
    }
    double value = 0.0;
    EXPECT_TRUE(listener->getChannelValue(2, false, value));
    EXPECT_NEAR(value, levelToDb(0.5), 1e-12);
    // The channel is reported before the band, each with the index taken from the record.
    EXPECT_EQ(stereo->calls, (std::vector<std::string>{"channels 2", "bands 0"}));
    // No such channel.
    EXPECT_FALSE(listener->getChannelValue(-1, false, value));
    EXPECT_FALSE(listener->getChannelValue(3, true, value));
}

TEST_F(LevelMeterTest, RecordsOfAnotherNameKindOrGroupAreIgnored)
{
    feed(listener, 0, 0.5, 0.5, 0, 0, "other");
    feed(listener, 0, 0.5, 0.5, 0, 1); // group 1 while group 0 is selected
    // A record of the base class carries no channel, level or band, so it has to be turned away by
    // its type.
    CAudioVizData plain;
    listener->processVizData(CString("m"), plain);
    EXPECT_EQ(listener->getChannelCount(), 0);
    EXPECT_TRUE(stereo->calls.empty());
}

TEST_F(LevelMeterTest, ASingleBandIsTakenAsBandZeroAndOthersAreDropped)
{
    // Only band index 1 passes now, and it is stored at index 0; the records for bands 0 and 2 do
    // not even create their channel.
    ASSERT_OK(stereo->setAttributeInt(CString("accept-single-band"), 1));
    feed(listener, 0, 0.1, 0.1, 0);
    feed(listener, 0, 0.2, 0.2, 2);
    EXPECT_EQ(listener->getChannelCount(), 0);
    feed(listener, 0, 0.5, 0.5, 1);
    ASSERT_EQ(listener->getBandCount(), 1);
    ASSERT_EQ(listener->getChannel(0).levels.count(), 1);
    EXPECT_DOUBLE_EQ(listener->getChannel(0).levels[0], 0.5);
}

TEST_F(LevelMeterTest, FixedBandsDropHigherBandsAndUnfixedOnesGrow)
{
    listener->setBandCount(4, true);
    feed(listener, 0, 0.5, 0.5, 5);
    EXPECT_EQ(listener->getBandCount(), 4);
    // Only an upper bound: a channel's own list may reach index 5, while the shared band table
    // must stay at 4.
    EXPECT_TRUE(listener->getChannel(0).levels.count() <= 6);
    EXPECT_FALSE(listener->getBand(3).active);

    listener->resetLevels(); // unfixes
    EXPECT_FALSE(listener->areBandsFixed());
    // The same record as before now makes the table grow to 5 + 1 = 6 bands.
    feed(listener, 0, 0.5, 0.5, 5);
    EXPECT_EQ(listener->getBandCount(), 6);
    EXPECT_TRUE(listener->getBand(5).active);
}

TEST_F(LevelMeterTest, IndexesFarBeyondAnyLayoutAreDroppedWithOneLogLine)
{
    log.clear();
    feed(listener, 256, 0.5, 0.5);
    // This index needs a range check before any arithmetic: adding one wraps to 0 in 32 bits, and
    // as a signed number it is -1.
    feed(listener, 0, 0.5, 0.5, 0xFFFFFFFFu);
    feed(listener, 0xFFFFFFFFu, 0.5, 0.5);
    EXPECT_EQ(listener->getChannelCount(), 0);
    EXPECT_EQ(listener->getBandCount(), 0);
    // Three records were dropped, for a bad channel and for a bad band, yet they share a single
    // log line.
    EXPECT_EQ(log.texts.size(), 1u) << ::testing::PrintToString(log.texts);
    // 255 is the last index accepted for both channel and band, which gives 256 entries each.
    feed(listener, 255, 0.5, 0.5, 255);
    EXPECT_EQ(listener->getChannelCount(), 256);
    EXPECT_EQ(listener->getBandCount(), 256);
}

TEST_F(LevelMeterTest, BandsAndChannelsCombineWithTheOwnersModes)
{
    // Channel 0: bands 0 and 1; channel 1: band 1 only. Level mode sum, peak
    // mode max.
    feed(listener, 0, 0.25, 0.5, 0);
    feed(listener, 0, 0.5, 0.25, 1);
    feed(listener, 1, 0.125, 0.75, 1);
    double peak = 0.0;
    double level = 0.0;
    // Across the bands of channel 0 the level is 0.25 + 0.5 = 0.75 and the peak is max(0.5, 0.25)
    // = 0.5.
    ASSERT_TRUE(listener->combineChannel(0, peak, level));
    EXPECT_DOUBLE_EQ(level, 0.75);
    EXPECT_DOUBLE_EQ(peak, 0.5);
    // Across the channels holding band 1 the level is 0.5 + 0.125 = 0.625 and the peak is
    // max(0.25, 0.75) = 0.75.
    ASSERT_TRUE(listener->combineBand(1, peak, level));
    EXPECT_DOUBLE_EQ(level, 0.625);
    EXPECT_DOUBLE_EQ(peak, 0.75);
    EXPECT_DOUBLE_EQ(listener->getBand(1).level, 0.625);
    // A failed combination still writes its outputs: the peak goes from 0.75 to 0 instead of
    // keeping the old result.
    EXPECT_FALSE(listener->combineBand(2, peak, level));
    EXPECT_DOUBLE_EQ(peak, 0.0);

    struct Case {
        CLevelComboMode mode;
        double expected;
    };
    // The negative value shows that min and sum work on signed numbers. For rms the squares are
    // 0.25 + 0.0625 + 1 = 1.3125, divided by 3 before the root.
    const double values[] = {0.5, -0.25, 1.0};
    const Case cases[] = {{CLevelComboMode::sum, 1.25},
                          {CLevelComboMode::max, 1.0},
                          {CLevelComboMode::min, -0.25},
                          {CLevelComboMode::avg, 1.25 / 3},
                          {CLevelComboMode::rms, std::sqrt(1.3125 / 3)}};
    for (const Case& c : cases) {
        // None of the modes yields 9.0 here, so a result left unwritten would show.
        double result = 9.0;
        EXPECT_TRUE(CLevelMeterListener::combineValues(values, 3, c.mode, result));
        EXPECT_DOUBLE_EQ(result, c.expected) << int(c.mode);
        // With no values the call reports false and sets 0, so avg and rms never divide by zero.
        EXPECT_FALSE(CLevelMeterListener::combineValues(values, 0, c.mode, result));
        EXPECT_DOUBLE_EQ(result, 0.0);
    }
}

TEST_F(LevelMeterTest, AFrozenListenerIgnoresRecordsAndUnfreezingResets)
{
    feed(listener, 0, 0.5, 0.5);
    listener->setFrozen(true);
    stereo->calls.clear();
    feed(listener, 0, 0.25, 0.25);
    EXPECT_TRUE(stereo->calls.empty());
    double value = 0.0;
    EXPECT_TRUE(listener->getChannelValue(0, false, value));
    EXPECT_NEAR(value, levelToDb(0.5), 1e-12);

    // Unfreezing does not bring the held 0.5 back into use; the channel stays inactive until
    // another record arrives.
    listener->setFrozen(false);
    EXPECT_FALSE(listener->getChannelValue(0, false, value));
    EXPECT_EQ(stereo->calls, (std::vector<std::string>{"channels -1", "bands -1"}));
}

TEST_F(LevelMeterTest, ATimeoutAboveAHundredthMakesATimerThatExpiresOnlyWhileTheAudioSideRuns)
{
    // Exactly 0.01 is still too small: the timeout has to be greater for a timer to be made.
    CLevelMeterListener* none = addListener(stereo, "none", {{"inactive-timeout", "0.01"}});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getTimer(), nullptr);

    // The product's timer template has an interval of its own.
    CLevelMeterListener* timed =
        addListener(stereo, "timed", {{"inactive-timeout", "0.35"}, {"interval-timer-tag", "ui:interval-timer"}});
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(timed->getTimer(), nullptr);
    // The listener's timeout replaces the interval that came with the template.
    EXPECT_DOUBLE_EQ(timed->getTimer()->getAttrDouble(CString("interval")), 0.35);

    exchange->vizStop();
    feed(timed, 0, 0.5, 0.5);
    advanceClock(1.0);
    // The event is run by hand, so expiry depends on the test clock and not on real time.
    ASSERT_OK(timed->runEvent(CString("update-timer")));
    EXPECT_TRUE(timed->getBand(0).active) << "the visualisation is not running";

    exchange->vizStart();
    feed(timed, 0, 0.5, 0.5);
    advanceClock(0.3);
    ASSERT_OK(timed->runEvent(CString("update-timer")));
    EXPECT_TRUE(timed->getBand(0).active);
    // Now 0.3 + 0.06 = 0.36 has passed since the record, more than 0.35; the check at 0.3 did not
    // restart the count.
    advanceClock(0.06);
    stereo->calls.clear();
    ASSERT_OK(timed->runEvent(CString("update-timer")));
    EXPECT_FALSE(timed->getBand(0).active);
    EXPECT_FALSE(timed->getChannel(0).active);
    EXPECT_EQ(stereo->calls.front(), "bands -1");
}

TEST_F(LevelMeterTest, RawModeHandsRecordsOnAndNeverExpires)
{
    CLevelMeterListener* raw = addListener(stereo, "raw", {{"is-raw-mode", "true"}, {"inactive-timeout", "0.35"}});
    ASSERT_NE(raw, nullptr);
    exchange->vizStart();
    feed(raw, 1, 0.5, 0.75);
    // The record goes to the meter as it is, with no "channels" or "bands" call beside it.
    EXPECT_EQ(stereo->calls, (std::vector<std::string>{"raw 1 level=0.5 peak=0.75"}));
    advanceClock(5.0);
    stereo->calls.clear();
    ASSERT_OK(raw->runEvent(CString("update-timer")));
    EXPECT_TRUE(stereo->calls.empty());
    raw->resetLevels();
    // A reset in raw mode is itself handed on as a record, for channel -1 with zero level and
    // peak.
    EXPECT_EQ(stereo->calls, (std::vector<std::string>{"raw -1 level=0 peak=0"}));
}

TEST_F(LevelMeterTest, ListenersNeedAVizNameAndAMeterAsParent)
{
    CLevelMeterListener* made = nullptr;
    CAttrMap noName;
    // The attribute is present but empty, which counts as not defined.
    noName.get("viz-name").setText("");
    EXPECT_ERROR(stereo->createChild(&made, CString("test:listener"), CString("nameless"), true, &noName, nullptr),
                 "Visual object name is not defined.");
    CError* err = ui->createChild(&made, CString("test:listener"), CString("orphan"), true, nullptr, nullptr);
    ASSERT_NE(err, nullptr);
    // Comparing rfind from position 0 with 0 tests for a prefix, so the rest of the message may
    // vary.
    EXPECT_EQ(errorLines(err).front().rfind("Incompatible type of object", 0), 0u) << errorLines(err).front();
    CError::release(err);
}

TEST_F(LevelMeterTest, AChannelListMapsRecordsByTheirChannelCode)
{
    CRecordingMeter* surround = meter("surround");
    ASSERT_NE(surround, nullptr);
    CLevelMeterListener* routed = listenerOf(surround);
    ASSERT_NE(routed, nullptr);
    // The list fixes the table at six entries before any record has come.
    EXPECT_EQ(routed->getChannelCount(), 6);
    feed(routed, 4, 0.5, 0.5); // code "5": the fifth entry
    EXPECT_TRUE(routed->getChannel(4).active);
    // Without a list this record would grow the table to seven; here it is dropped.
    feed(routed, 6, 0.5, 0.5); // code "7": no entry
    EXPECT_EQ(routed->getChannelCount(), 6);
}

} // namespace
} // namespace zel::test
