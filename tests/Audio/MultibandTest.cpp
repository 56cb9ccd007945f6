// The multiband process: how many bands the count and crossover parameters
// give, its pass-through ports and the cascade of crossovers.
#include "Audio/Processes/CAudioProcessMB.h"
#include "GraphTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

TEST(MultibandBands, CountFollowsTheCrossovers)
{
    struct Case {
        int32_t requested;
        std::vector<double> frequencies;
        int32_t bands;
    };
    const Case cases[] = {
        {3, {100, 1000}, 3}, {3, {1000, 100}, 2}, {3, {100, 30000}, 2}, {4, {100, 1000}, 3},
        {3, {500, 500}, 3},  {1, {100, 1000}, 1}, {0, {100}, 1},        {-2, {100}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAudioProcessMB::countBands(c.requested, c.frequencies.data(), int32_t(c.frequencies.size()),
                                              44100.0),
                  c.bands)
            << c.requested << " " << c.frequencies.size();
}

class Multiband : public GraphInstance {};

TEST_F(Multiband, CascadeOfCrossoversWithPassThroughPorts)
{
    auto* process = dynamic_cast<CAudioProcessMB*>(build("banded", "plugin.banded"));
    ASSERT_NE(process, nullptr);
    const CArray<int32_t, 8>& pass = process->passThroughPorts();
    ASSERT_EQ(pass.count(), 2);
    EXPECT_EQ(pass[0], 2);
    EXPECT_EQ(pass[1], 3);
    feed(process);
    TestSink& sink = sinkOf(process);
    runBlock(process);
    ASSERT_EQ(process->getBandCount(), 3);
    // Bands 0 and 1 have a low-pass and a high-pass on port 0; band 2 takes
    // band 1's high-pass output as it is.
    for (int32_t b = 0; b < 2; ++b) {
        EXPECT_NE(process->lowPassAt(b, 0), nullptr) << b;
        EXPECT_NE(process->highPassAt(b, 0), nullptr) << b;
        EXPECT_EQ(process->bandProcessAt(b)->getElementIndex(), uint32_t(b));
    }
    EXPECT_EQ(process->lowPassAt(2, 0), nullptr);
    // Band sums: x+0.25+1, x+0.5+0.25+1, x+0.5+0.5+1.
    EXPECT_EQ(sink.channel(0).back(), 3 * 1.0 + 0.25 + 1 + 0.75 + 1 + 1.0 + 1);
}

} // namespace
