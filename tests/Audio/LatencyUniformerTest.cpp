// The latency uniformer: its "latencies" table (parsing, first fitting rate)
// and the terminal padding a signal of known input latency up to the
// table's value, with the messages for unsupported rates and for an input
// latency the table cannot cover.

#include "Audio/Modules/CLatencyDef.h"
#include "Audio/Modules/CModLatencyUniformer.h"

#include "GraphTestKit.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

struct TableCase {
    const char* text;
    std::vector<std::pair<int32_t, int32_t>> entries;
};

TEST(LatencyTable, KeepsWellFormedPairsInWrittenOrder)
{
    const TableCase cases[] = {
        {"768000=584", {{768000, 584}}},
        {"44100=10;176400=20", {{44100, 10}, {176400, 20}}},
        {";;44100=10;;", {{44100, 10}}},
        {"abc=5;0=5;44100=-3;44100;=7;48000=x", {}},
        {"176400=20;44100=10", {{176400, 20}, {44100, 10}}},
        {"0x100=3", {{256, 3}}},
        {"", {}},
    };
    for (const TableCase& c : cases) {
        CLatencyDef table;
        table.parseLatencies(CString(c.text));
        std::vector<std::pair<int32_t, int32_t>> got;
        for (int32_t i = 0; i < table.getLatencyCount(); ++i)
            got.emplace_back(table.latencyAt(i).rate, table.latencyAt(i).latency);
        EXPECT_EQ(got, c.entries) << c.text;
    }
}

TEST(LatencyTable, TakesTheFirstPairWhoseRateIsHighEnough)
{
    CLatencyDef table;
    table.parseLatencies(CString("44100=10;176400=20"));
    const std::pair<int32_t, int32_t> cases[] = {{48000, 20}, {44100, 10}, {22050, 10}, {176400, 20}};
    for (const auto& [rate, latency] : cases) {
        ASSERT_NE(table.findLatency(rate), nullptr) << rate;
        EXPECT_EQ(table.findLatency(rate)->latency, latency) << rate;
    }
    EXPECT_EQ(table.findLatency(176401), nullptr);

    table.parseLatencies(CString("176400=20;44100=10"));
    EXPECT_EQ(table.findLatency(22050)->latency, 20) << "written order, not sorted";
}

class LatencyUniformer : public GraphInstance {
protected:
    void SetUp() override
    {
        GraphInstance::SetUp();
        static const CCreatorRecord kClasses[] = {
            // A tag of its own, so that the product's tables keep theirs.
            {"test:modLatencyUniformer", &CModLatencyUniformerDef::create, &CObject::bindClass},
            {"", nullptr, nullptr},
        };
        registerMissingClasses(kClasses);
        log.clear();
    }

    // A uniformer with that table, fed by a stereo source of that latency and
    // rate carrying an impulse at frame 0; runs `blocks` blocks.
    CModLatencyUniformer* run(const char* latencies, int32_t inputLatency, double rate, int32_t blocks = 4)
    {
        const std::string name = "u" + std::to_string(made.size());
        EXPECT_OK(create(graphs, "test:modLatencyUniformer", name.c_str(),
                         {{"latencies", latencies}, {"xfade-length", "0.015"}, {"bypass-state-id", "-1"}}));
        auto* uniformer = dynamic_cast<CModLatencyUniformer*>(build(name.c_str(), ("plugin." + name).c_str()));
        EXPECT_NE(uniformer, nullptr);
        sources.push_back(std::make_unique<TestSource>(
            pool, std::vector<CAudioProcessBase::CFormatEntry>{{0, 0, inputLatency}, {1, 0, inputLatency}}, rate));
        sources.back()->signal = [](int64_t i, int32_t) { return i == 0 ? 1.0 : 0.0; };
        sources.back()->connectOutput(uniformer, 0, 0);
        sink = &sinkOf(uniformer);
        log.clear(); // what building wrote
        for (int32_t b = 0; b < blocks; ++b)
            runBlock(uniformer);
        return uniformer;
    }
    // Where the impulse came out on channel c, or -1.
    int32_t impulseAt(int32_t c)
    {
        const std::vector<double>& out = sink->channel(c);
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] > 0.5)
                return int32_t(i);
        return -1;
    }

    TestSink* sink = nullptr;
    LogCapture log;
};

struct PaddingCase {
    const char* latencies;
    int32_t inputLatency;
    double rate;
    int32_t delay;    // the padding
    int32_t reported; // the latency after the uniformer
};

TEST_F(LatencyUniformer, PadsTheInputLatencyUpToTheTablesValue)
{
    const PaddingCase cases[] = {
        {"768000=584", 100, 44100.0, 484, 584},
        {"768000=584", 584, 44100.0, 0, 584},
        {"768000=584", 0, 48000.0, 584, 584},
        {"44100=10;176400=20", 3, 48000.0, 17, 20},
        {"44100=10;176400=20", 3, 22050.0, 7, 10},
        {"44100=10;176400=20", 0, 44100.4, 10, 10}, // the rate rounds to 44100
    };
    for (const PaddingCase& c : cases) {
        CModLatencyUniformer* u = run(c.latencies, c.inputLatency, c.rate);
        EXPECT_EQ(u->getPaddingDelay(), c.delay) << c.latencies << " " << c.inputLatency;
        EXPECT_EQ(sink->getInputLatency(), c.reported) << c.latencies << " " << c.inputLatency;
        EXPECT_EQ(impulseAt(0), c.delay) << c.latencies << " " << c.inputLatency;
        EXPECT_EQ(impulseAt(1), c.delay) << c.latencies << " " << c.inputLatency;
    }
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
}

TEST_F(LatencyUniformer, AnUnsupportedRateAddsNothingAndSaysSo)
{
    for (const char* latencies : {"768000=584", ""}) {
        log.clear();
        CModLatencyUniformer* u = run(latencies, 7, 768000.6);
        EXPECT_EQ(u->getPaddingDelay(), 0);
        EXPECT_EQ(sink->getInputLatency(), 7);
        EXPECT_EQ(impulseAt(0), 0);
        ASSERT_FALSE(log.texts.empty()) << latencies;
        EXPECT_NE(log.texts[0].find("Unsupported sample rate 768000.600000 in LatencyUniformer // plugin.u"),
                  std::string::npos)
            << log.texts[0];
    }
}

// The table cannot take latency away: the signal passes undelayed and the
// real latency is reported, so the host still aligns the track.
TEST_F(LatencyUniformer, AnInputLatencyAboveTheTableIsReportedAsItIs)
{
    CModLatencyUniformer* u = run("768000=584", 600, 44100.0);
    EXPECT_EQ(u->getPaddingDelay(), 0);
    EXPECT_EQ(impulseAt(0), 0);
    EXPECT_EQ(sink->getInputLatency(), 600);
    ASSERT_FALSE(log.texts.empty());
    EXPECT_NE(log.texts[0].find("Too high latency 600 at sample rate 44100.000000 in LatencyUniformer // plugin.u0"),
              std::string::npos)
        << log.texts[0];
}

TEST_F(LatencyUniformer, ResetDropsWhatTheLineHolds)
{
    CModLatencyUniformer* u = run("768000=584", 0, 48000.0, 1);
    u->reset();
    sources.back()->signal = [](int64_t, int32_t) { return 0.0; };
    for (int32_t b = 0; b < 3; ++b)
        runBlock(u);
    for (double x : sink->channel(0))
        ASSERT_LT(std::fabs(x), 1e-12);
}

} // namespace
