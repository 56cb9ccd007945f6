// The visualisation exchange's timing: its set-up from "fps" and
// "inactive-timeout", the tick-rate estimate it sends with each request,
// and the silence it tells its listeners.

#include "VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

TEST_F(VizExchange, SetUpFromFpsAndTimeout)
{
    struct Case {
        const char* fps;
        const char* timeout;
        double rate;
        uint32_t limit;
    } cases[] = {
        {"40", "1.0", 40.0, 40}, {"40", "0", 40.0, 20}, {"0", "1.0", 1.0, 1},
        {"-5", "1.0", 1.0, 1},   {"abc", "2", 1.0, 2},  {"25", "0.1", 25.0, 3},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("fps ") + c.fps + ", timeout " + c.timeout);
        const std::string name = "exchange" + std::to_string(i++);
        CVizExchange* exchange = makeExchange({{"fps", c.fps}, {"inactive-timeout", c.timeout}}, name.c_str());
        ASSERT_NE(exchange, nullptr);
        EXPECT_EQ(exchange->getFrameRate(), c.rate);
        EXPECT_EQ(exchange->getRateEstimate(), c.rate);
        EXPECT_EQ(exchange->getSilenceLimit(), c.limit);
        CObject* timer = exchange->findChild(CString(CVizExchange::kTimerName));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(exchange->getTimer(), timer);
        EXPECT_EQ(timer->getAttrDouble("fps"), c.rate);
        EXPECT_EQ(timer->getAttrInt("order-asc"), -1000);
    }

    // The last one is the client's processor and asked for the slot names
    // once each.
    EXPECT_EQ(client->getVizProcessor(), dynamic_cast<CVizExchange*>(ui->findChild(CString("exchange5"))));
    EXPECT_EQ(sentCount(basemsg::kRequestExportSlotNames), 6);

    // A later "fps" retunes the one timer.
    CVizExchange* exchange = dynamic_cast<CVizExchange*>(ui->findChild(CString("exchange0")));
    CObject* timer = exchange->getTimer();
    exchange->setAttribute(CString("fps"), CString("30"));
    EXPECT_EQ(exchange->getTimer(), timer);
    EXPECT_EQ(timer->getAttrDouble("fps"), 30.0);
    EXPECT_EQ(exchange->getSilenceLimit(), 30u);
    EXPECT_EQ(exchange->getChildCount(), 1);
}

TEST_F(VizExchange, RateEstimate)
{
    using Rates = std::vector<double>;
    // Ticks exactly 1/40 s apart keep 40.
    CVizExchange* steady = makeExchange({{"fps", "40"}}, "steady");
    EXPECT_EQ(tick(steady, 20, 1.0 / 40), Rates(20, 40.0));

    // An estimate of 40.5 is sent as 41.
    CVizExchange* half = makeExchange({{"fps", "40.5"}}, "half");
    EXPECT_EQ(tick(half, 5, 1.0 / 40.5), Rates(5, 41.0));

    // From 40 towards ticks 1/30 s apart, smoothly.
    CVizExchange* slower = makeExchange({{"fps", "40"}}, "slower");
    const Rates toward30 = tick(slower, 12, 1.0 / 30);
    EXPECT_EQ(toward30, (Rates{40, 40, 40, 39, 39, 38, 37, 37, 36, 35, 35, 34}));
    EXPECT_EQ(tick(slower, 200, 1.0 / 30).back(), 30.0);

    // A stall of 0.5 s after five ticks: the stall tick first.
    CVizExchange* stall = makeExchange({{"fps", "40"}}, "stall");
    EXPECT_EQ(tick(stall, 5, 1.0 / 40), Rates(5, 40.0));
    Rates afterStall = tick(stall, 1, 0.5);
    const Rates more = tick(stall, 4, 1.0 / 40);
    afterStall.insert(afterStall.end(), more.begin(), more.end());
    EXPECT_EQ(afterStall, (Rates{35, 29, 25, 22, 20}));

    // The measured rate stops at 144.
    CVizExchange* fast = makeExchange({{"fps", "144"}}, "fast");
    EXPECT_EQ(tick(fast, 10, 0.0), Rates(10, 144.0));
    // ... and the sent one never goes below 1.
    CVizExchange* slow = makeExchange({{"fps", "1"}}, "slow");
    for (double rate : tick(slow, 10, 30.0))
        EXPECT_EQ(rate, 1.0);
}

TEST_F(VizExchange, SilenceIsToldOnceAfterTheLimit)
{
    CVizExchange* exchange = makeExchange({{"fps", "40"}, {"inactive-timeout", "1.0"}});
    RecordingVizListener meter;
    exchange->addListener(&meter, CString("m"), kAny, kAny, kAny);
    // New listeners start silent.
    tick(exchange, 100, 0.025);
    EXPECT_TRUE(meter.calls.empty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_OK(deliver(client, vizData(1.0, {{"m", {{1.0}}}})));
        tick(exchange, 40, 0.025);
        EXPECT_EQ(meter.count("inactive"), round);
        tick(exchange, 1, 0.025); // the 41st tick without data
        EXPECT_EQ(meter.count("inactive"), round + 1);
        tick(exchange, 100, 0.025);
        EXPECT_EQ(meter.count("inactive"), round + 1);
    }

    // Stopped: no silence counted.
    exchange->vizStop();
    ASSERT_OK(deliver(client, vizData(2.0, {{"m", {{2.0}}}})));
    tick(exchange, 100, 0.025);
    EXPECT_EQ(meter.count("inactive"), 2);
    exchange->vizStart();
    tick(exchange, 41, 0.025);
    EXPECT_EQ(meter.count("inactive"), 3);

    // A lower rate while counting: a count past the new limit counts as
    // reached.
    ASSERT_OK(deliver(client, vizData(3.0, {{"m", {{3.0}}}})));
    tick(exchange, 30, 0.025);
    exchange->setAttribute(CString("fps"), CString("20"));
    tick(exchange, 1, 0.05);
    EXPECT_EQ(meter.count("inactive"), 4);
}

} // namespace
