// The editor's visualisation exchange end to end on the product's main
// process at 48 kHz: a listener of the output meter receives its records
// while audio runs, on the exchange's own 40 fps update timer, and is told
// one second of ticks after the audio stops.

#include "InterfaceVizFixture.h"
#include "UI/CUpdateTimer.h"
#include "UI/Viz/CVizExchange.h"
#include "support/ClassRegistration.h"
#include "support/RecordingVizListener.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

const CCreatorRecord kExchangeClasses[] = {
    {CVizExchange::kTag, &CVizExchange::create, &CVizExchange::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
};

class VizExchangeEndToEnd : public InterfaceVizRig {
protected:
    static constexpr double kTick = 1.0 / 40;

    void SetUp() override
    {
        registerMissingClasses(kExchangeClasses);
        InterfaceVizRig::SetUp();
        buildMain();
        loop.advance(kTick); // the answers to the client's init
        exchange = dynamic_cast<CVizExchange*>(makeVizExchange());
        ASSERT_NE(exchange, nullptr);
        ASSERT_EQ(client->getVizProcessor(), exchange);
    }

    // One tick of the main loop, after the audio of one tick when `audio`.
    void tick(bool audio)
    {
        if (audio) {
            const int blocks = int(std::ceil(kRate * kTick / source->frames));
            for (int b = 0; b < blocks; ++b)
                runInstanceBlock();
        }
        loop.advance(kTick);
    }

    CVizExchange* exchange = nullptr;
};

TEST_F(VizExchangeEndToEnd, TheOutputMeterReachesItsListenerUntilTheAudioStops)
{
    RecordingVizListener meter;
    const CString name(kMeterOut);
    exchange->addListener(&meter, name, CVizExchange::kAny, CVizExchange::kAny, CVizExchange::kAny);
    exchange->addListener(&meter, name, CVizExchange::kAny, CVizExchange::kAny, CVizExchange::kAny);
    EXPECT_EQ(client->vizListenCount(), 1u); // one "listen-viz"

    for (int i = 0; i < 40; ++i)
        tick(true);
    ASSERT_TRUE(hasProcess("modMeterOut"));
    ASSERT_GE(meter.calls.size(), 20u);
    EXPECT_EQ(meter.count("inactive"), 0);
    for (size_t i = 0; i < meter.kinds.size(); ++i) {
        EXPECT_EQ(meter.kinds[i], CAudioVizKind::meter);
        EXPECT_EQ(meter.exportSlots[i], CAudioVizData::kOwnData);
    }
    // The rate the exchange measured on its timer.
    EXPECT_NEAR(exchange->getRateEstimate(), 40.0, 0.01);

    // The audio stops: one second of ticks later, the listener is told.
    const size_t received = meter.kinds.size();
    int ticks = 0;
    while (meter.count("inactive") == 0 && ticks < 200) {
        tick(false);
        ++ticks;
    }
    EXPECT_LE(meter.kinds.size(), received + 2); // what was still on its way
    EXPECT_GE(ticks, 40);
    EXPECT_LE(ticks, 42);
    EXPECT_EQ(meter.count("inactive"), 1);

    // The exchange's teardown withdraws its listen: the meter leaves the
    // graph.
    CObject::destroy(exchange);
    exchange = nullptr;
    EXPECT_EQ(client->vizListenCount(), 0u);
    EXPECT_EQ(client->getVizProcessor(), nullptr);
    runInstanceBlock();
    EXPECT_FALSE(hasProcess("modMeterOut"));
}

} // namespace
