// The audio interface end to end on the product's main process: an editor's
// interface client listens to the output meter through the in-process
// connector pair and the instance's real interface base, the meter enters the
// graph, and its records reach the client's visualisation processor at the
// rate the client asks for.

#include "InterfaceVizFixture.h"
#include "support/RecordingVizProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

class InterfaceViz : public InterfaceVizRig {
protected:
    void SetUp() override
    {
        InterfaceVizRig::SetUp();
        if (client != nullptr)
            client->setVizProcessor(&processor);
    }
    void TearDown() override
    {
        if (client != nullptr)
            client->setVizProcessor(nullptr);
        InterfaceVizRig::TearDown();
    }

    // Blocks of the instance, then the client asks for the data at `fps` and
    // its connector drains the answer.
    void runAndFetch(int blocks, double fps)
    {
        for (int b = 0; b < blocks; ++b)
            runInstanceBlock();
        client->requestVizData(fps);
        loop.advance(0.025);
    }

    // The time stamps, in samples, of the output meter's records of its
    // first input channel, in arrival order. A record is stamped with the
    // middle of its period.
    std::vector<int64_t> recordSamples() const
    {
        std::vector<int64_t> out;
        for (const VizFrame& f : processor.framesOf(kMeterOut))
            if (f.source == 0 && f.element == 0)
                out.push_back(std::llround(f.time * kRate));
        return out;
    }
    static std::vector<int64_t> gaps(const std::vector<int64_t>& samples, size_t from, size_t to)
    {
        std::vector<int64_t> out;
        for (size_t i = from + 1; i < to && i < samples.size(); ++i)
            out.push_back(samples[i] - samples[i - 1]);
        return out;
    }

    RecordingVizProcessor processor;
};

TEST_F(InterfaceViz, TheOutputMetersRecordsReachTheClientAtTheRateItAsks)
{
    buildMain();
    loop.advance(0.025); // the answers to the client's init
    EXPECT_EQ(client->getSampleRate(), 44100.0); // no data provider: the base's default

    client->listenViz(CAudioInterfaceClient::kOwnSlot, CString(kMeterOut));
    runInstanceBlock(); // the listen is counted, the meter enters the graph
    ASSERT_TRUE(hasProcess("modMeterOut"));

    // 30 frames per second at 48 kHz: a record every 1600 samples. The
    // second fetch asks for 40, which comes into effect at the next block.
    runAndFetch(80, 30.0);
    runAndFetch(80, 40.0);
    const size_t atSwitch = recordSamples().size();
    ASSERT_GE(atSwitch, 20u);
    for (int64_t gap : gaps(recordSamples(), 0, atSwitch))
        EXPECT_EQ(gap, 1600);

    // The period in progress still ends 1600 samples after the one before,
    // every later one 1200 after the one before it. In stamps (the middles
    // of the periods): 1600, then 800 + 600, then 1200.
    runAndFetch(80, 40.0);
    runAndFetch(80, 40.0);
    const std::vector<int64_t> samples = recordSamples();
    ASSERT_GE(samples.size(), atSwitch + 20);
    EXPECT_EQ(samples[atSwitch] - samples[atSwitch - 1], 1600);
    EXPECT_EQ(samples[atSwitch + 1] - samples[atSwitch], 1400);
    for (int64_t gap : gaps(samples, atSwitch + 1, samples.size()))
        EXPECT_EQ(gap, 1200);

    // What the answers held: meter frames of the one slot, own data.
    EXPECT_FALSE(processor.blockTimes.empty());
    for (const VizFrame& f : processor.frames) {
        EXPECT_EQ(f.slot, kMeterOut);
        EXPECT_EQ(f.kind, CAudioVizKind::meter);
        EXPECT_EQ(f.exportSlot, CAudioVizData::kOwnData);
    }

    // The client's teardown withdraws the listen: the meter leaves the graph.
    CObject::destroy(uiRoot);
    uiRoot = nullptr;
    client = nullptr;
    runInstanceBlock();
    EXPECT_FALSE(hasProcess("modMeterOut"));
}

} // namespace
