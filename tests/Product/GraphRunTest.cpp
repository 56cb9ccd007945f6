// The graph runner on the fixture graph input node -> gain -> bypass (dry from
// the node) -> output ("GraphRun.xml", loaded after the product data): the
// tool zel-graph-run measured by the level of what it writes, its errors, and
// the runner itself toggling "enable" between 512-frame blocks of a 1 kHz
// sine, which shows the 662-sample crossfade.

#include "Audio/Env/CDenormalGuard.h"
#include "ProductSharedTree.h"
#include "graph-runner/CGraphRunner.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace zel::test {
namespace {

const std::string kTree = std::string(ZEL_TEST_TREES) + "/GraphRun.xml";
// The trailing space lets a test append its own arguments directly. The definition named here is
// the one whose parameters the tests set under "plugin.graphrun-bypass".
const std::string kGraph = "--tree '" + kTree + "' --def graphrun-bypass ";

// The doubles of a file the tool wrote.
std::vector<double> readDoubles(const std::string& path)
{
    const std::string bytes = readFileText(path);
    // The division drops a trailing part of a double, and the copy below takes its length from the
    // rounded-down count, so it stays inside `bytes`. An empty file gives an empty vector.
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

// The level in dB against `amplitude` of channel `channel` of `channels`
// interleaved, over the last `frames` frames (whole periods of 1 kHz).
double levelDb(const std::vector<double>& samples, int channel, int channels, double amplitude, size_t frames)
{
    // `frames` must not exceed the total, or the unsigned start index wraps round.
    const size_t total = samples.size() / size_t(channels);
    double sum = 0;
    for (size_t i = total - frames; i < total; ++i) {
        const double x = samples[i * size_t(channels) + size_t(channel)];
        sum += x * x;
    }
    // A sine of peak A has a mean square of A²/2 over whole periods, so doubling the mean before
    // the root gives the peak back. With amplitude 0.5 and gain 1.995 the peak is 0.9975, the
    // ratio 1.995 and the result 5.999 dB, inside the 0.01 dB tolerance around 6.0.
    return 20.0 * std::log10(std::sqrt(2.0 * sum / double(frames)) / amplitude);
}

// `db` needs at least `channels` entries, because the check indexes it by channel number.
struct LevelCase {
    const char* args;
    int channels;
    std::vector<double> db; // per channel
};

TEST(GraphRunTool, RendersTheBypassGraphAtTheSetLevels)
{
    const std::string dir = std::getenv("HOME"); // the run's own temporary home
    // An "enable" of 0.4999 must still give the gained signal. In a gain list the first value
    // belongs to channels 0 and 1 and the second to the next pair, so with three channels "1;0.5"
    // leaves channel 2 alone at half level, which is -6.02 dB.
    const LevelCase cases[] = {
        {"--set plugin.graphrun-bypass.gain=1.995", 2, {6.0, 6.0}},
        {"--set plugin.graphrun-bypass.gain=1.995 --set plugin.graphrun-bypass.enable=1", 2, {0.0, 0.0}},
        {"--set plugin.graphrun-bypass.gain=1.995 --set plugin.graphrun-bypass.enable=0.4999", 2, {6.0, 6.0}},
        {"--channels 4 --set 'plugin.graphrun-bypass.gain=1.995;0.5'", 4, {6.0, 6.0, -6.02, -6.02}},
        {"--channels 3 --block 100 --rate 48000 --set 'plugin.graphrun-bypass.gain=1;0.5'", 3, {0.0, 0.0, -6.02}},
    };
    for (const LevelCase& c : cases) {
        const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, std::string(c.args) + " " + kGraph + "sine:1000:0.5:0.25 out.f64");
        ASSERT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, "latency 0\n") << c.args;
        const std::vector<double> out = readDoubles(dir + "/out.f64");
        // The expected rate follows from the arguments: a case that changes the rate has to
        // contain the text "48000", and all others count as 44100.
        const double rate = std::strstr(c.args, "48000") != nullptr ? 48000.0 : 44100.0;
        // A quarter second is 11025 frames at 44100 and 12000 at 48000, times the channel count.
        ASSERT_EQ(out.size(), size_t(std::round(0.25 * rate)) * size_t(c.channels)) << c.args;
        // The measured tail is a tenth of a second, 4410 or 4800 frames, which is 100 whole
        // periods of 1 kHz. The first 0.15 s stay out of the measurement.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(levelDb(out, ch, c.channels, 0.5, size_t(rate / 10)), c.db[size_t(ch)], 0.01)
                << c.args << " channel " << ch;
    }
}

TEST(GraphRunTool, ImpulseAndRawFileInput)
{
    const std::string dir = std::getenv("HOME");
    ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, kGraph + "--set plugin.graphrun-bypass.gain=0.5 impulse:0.01 imp.f64");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> impulse = readDoubles(dir + "/imp.f64");
    // 0.01 s at 44100 is 441 frames, each of two interleaved doubles.
    ASSERT_EQ(impulse.size(), 441u * 2);
    // The impulse sits in the first frame on both channels. Halving is exact in binary floating
    // point, so strict equality holds.
    EXPECT_EQ(impulse[0], 0.5);
    EXPECT_EQ(impulse[1], 0.5);
    // The output read back as input: the raw format goes both ways.
    run = runTool(dir, ZEL_GRAPH_RUN_TOOL, kGraph + "--set plugin.graphrun-bypass.gain=0.5 imp.f64 imp2.f64");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> twice = readDoubles(dir + "/imp2.f64");
    ASSERT_EQ(twice.size(), impulse.size());
    // The second pass halves the 0.5 already in the file, giving 0.25.
    EXPECT_EQ(twice[0], 0.25);
    // Index 2 is the left sample of frame 1, the first one after the impulse frame.
    for (size_t i = 2; i < twice.size(); ++i)
        ASSERT_LT(std::fabs(twice[i]), 1e-12) << "only the anti-denormal noise, " << i;
}

struct ErrorCase {
    const char* args;
    int status;
    const char* expectedErr;
};

TEST(GraphRunTool, RefusesWrongInputWithAMessage)
{
    const std::string dir = std::getenv("HOME");
    const std::string odd(8 * 3, '\0'); // three doubles: no whole stereo frames
    FILE* f = std::fopen((dir + "/odd.f64").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(odd.data(), 1, odd.size(), f);
    std::fclose(f);
    // In these cases status 1 goes with a specific message and status 2 with the usage text. A
    // channel count out of range belongs to the first group, a block size of 0 to the second.
    const ErrorCase cases[] = {
        {"--set plugin.graphrun-bypass.nothing=1 impulse:0.01 o.f64", 1, "No parameter 'plugin.graphrun-bypass.nothing'"},
        {"--set plugin.graphrun-bypass.gain=x impulse:0.01 o.f64", 1, "'x' is not a list of numbers"},
        {"--set plugin.graphrun-bypass.gain=1,,2 impulse:0.01 o.f64", 1, "is not a list of numbers"},
        {"sine:1000:0.5 o.f64", 1, "is not sine:FREQ:AMP:SECONDS or impulse:SECONDS"},
        {"odd.f64 o.f64", 1, "does not hold whole frames of 2 doubles"},
        {"missing.f64 o.f64", 1, "missing.f64"},
        {"--channels 17 impulse:0.01 o.f64", 1, "The channel count must be 1 to 16."},
        {"--block 0 impulse:0.01 o.f64", 2, "usage"},
        {"--frobnicate impulse:0.01 o.f64", 2, "usage"},
        {"impulse:0.01", 2, "usage"},
    };
    for (const ErrorCase& c : cases) {
        const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, kGraph + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.expectedErr), std::string::npos) << c.args << "\n" << run.err;
    }
    // This run leaves out kGraph, so the fixture tree is not on its command line and the unknown
    // definition is the only cause of the error.
    const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, "--def audio.nothing impulse:0.01 o.f64");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No process definition 'audio.nothing'"), std::string::npos) << run.err;
}

// The runner in the test's own process: the same code the tool runs.
class GraphRunner : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
        ASSERT_OK(CObject::loadXMLData(shared, CString::fromUtf8(kTree), true));
    }
};

TEST_F(GraphRunner, EnableTogglesWithA662SampleCrossfade)
{
    constexpr int32_t kBlock = 512;
    constexpr double kRate = 44100.0;
    CGraphRunner runner;
    CGraphRunner::COptions options;
    options.definition = CString("graphrun-bypass");
    options.processPath = CString("plugin.graphrun-bypass");
    options.blockFrames = kBlock;
    ASSERT_OK(runner.build(options));
    ASSERT_OK(runner.setParam("plugin.graphrun-bypass.gain", "1.995"));
    // The sine is a function of the absolute frame index, so its phase runs on across blocks and
    // the checks below can recompute any input sample.
    const auto x = [](int64_t i) { return std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / kRate); };
    std::vector<double> out;
    int64_t position = 0;
    // Each call continues at `position` and appends interleaved stereo to `out`, so frame i of the
    // whole test is always at out[2 * i] and out[2 * i + 1]. The guard is built first and stays in
    // force for every processBlock call of the run.
    const auto run = [&](int blocks) {
        CDenormalGuard guard;
        std::vector<double> in(2 * kBlock), block(2 * kBlock);
        for (int b = 0; b < blocks; ++b, position += kBlock) {
            for (int32_t i = 0; i < kBlock; ++i)
                in[size_t(2 * i)] = in[size_t(2 * i + 1)] = x(position + i);
            runner.processBlock(in.data(), block.data(), kBlock);
            out.insert(out.end(), block.begin(), block.end());
        }
    };
    // The weight of the path being left falls along half a cosine: 1 at k = 0, 0.5 at k = 331 and
    // 0 at k = 662. The other path gets the rest, so halfway through the first toggle the output
    // is 1.4975 times the input.
    const auto oldWeight = [](int32_t k) { return 0.5 + 0.5 * std::cos(std::numbers::pi * double(k) / 662.0); };

    run(2);
    for (int64_t i = 0; i < 2 * kBlock; ++i)
        ASSERT_NEAR(out[size_t(2 * i)], 1.995 * x(i), 1e-15) << i;
    ASSERT_OK(runner.setParam("plugin.graphrun-bypass.enable", "1"));
    // The fade is longer than a block: it takes all 512 frames of the first block and 150 of the
    // second, so its state must survive a block boundary. Of the 1536 frames rendered, 874 remain
    // to check the dry signal.
    run(3);
    const int64_t start = 2 * kBlock;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < 662; ++k) {
            const double w = oldWeight(k);
            ASSERT_NEAR(out[size_t(2 * (start + k) + c)], w * 1.995 * x(start + k) + (1 - w) * x(start + k), 1e-12)
                << k;
        }
        // Exact equality shows that nothing of the gain path is mixed in once the fade is over.
        for (int64_t i = start + 662; i < position; ++i)
            ASSERT_EQ(out[size_t(2 * i + c)], x(i)) << "the dry signal itself, " << i;
    }
    ASSERT_OK(runner.setParam("plugin.graphrun-bypass.enable", "0"));
    run(2);
    // Two blocks before the first toggle and three after it put the second toggle at frame 2560.
    // The roles are now swapped: the old weight belongs to the dry signal and the gained one fades
    // in.
    const int64_t back = 5 * kBlock;
    for (int32_t k = 0; k < 662; ++k) {
        const double w = oldWeight(k);
        ASSERT_NEAR(out[size_t(2 * (back + k))], w * x(back + k) + (1 - w) * 1.995 * x(back + k), 1e-12) << k;
    }
    EXPECT_EQ(runner.getLatency(), 0);
}

} // namespace
} // namespace zel::test
