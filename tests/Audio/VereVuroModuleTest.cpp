// The VereVuro module: parameters reach the tube in their stored units, the
// product's type 1 against the module's own default, and the side input from
// input port 1 or, when nothing is linked there, the main input.
#include "Audio/Modules/CModVereVuro.h"
#include "ModuleTestKit.h"
#include "TerminalTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr int32_t kLongBlock = 8192; // the 50 Hz side filter has settled by its end

struct TestVereVuro : CModVereVuroModule {
    using CModVereVuroModule::params_;
};

// The product's "verevuro-params" defaults as stored, with the type given.
std::vector<double> vereVuroProductValues(double type)
{
    return {1.0 / 1.05, 1.0 / 1.1, 3.5, 4.8, -1.8, 0.5, 1.0, 0.15, 1.009, 50.0, 0.0, type, 1.0};
}

class VereVuroByHand : public ::testing::Test {
protected:
    // Binds every id to a storage of its value; NaN leaves the id unbound.
    void bind(const std::vector<double>& values)
    {
        for (size_t id = 0; id < values.size(); ++id) {
            if (std::isnan(values[id]))
                continue;
            storages.push_back(makeStorage({{values[id]}}));
            m.params_[id].values = storages.back().get();
        }
    }
    // The last sample of a block of constant x.
    double settled(double x)
    {
        for (int32_t i = 0; i < kLongBlock; ++i)
            in.record.block[i] = x;
        readAll(m);
        m.process();
        const double y = m.outputs[0].block[kLongBlock - 1];
        CAudioBufferPool::release(m.outputs[0].block);
        m.outputs[0].block = nullptr;
        return y;
    }

    CAudioBufferPool pool;
    ModuleInput in{pool, kLongBlock, 0, 0};
    TestVereVuro m;
    std::vector<std::unique_ptr<CAudioParamStorage>> storages;
    void SetUp() override
    {
        wireModule(m, pool, in, kLongBlock);
        m.sampleRate = 44100.0;
    }
};

TEST_F(VereVuroByHand, ProductDefaultsGiveTheSettledTransfer)
{
    bind(vereVuroProductValues(1.0));
    struct Case {
        double x, y;
    };
    const Case cases[] = {{-1.0, -0.9982989072}, {0.5, 0.4952947047}, {1.0, 0.9865339372}, {2.0, 1.9568114470}};
    for (const Case& c : cases)
        EXPECT_NEAR(settled(c.x), c.y, 1e-9) << c.x;
    EXPECT_NEAR(m.tube().offset(), -1.8017010928, 1e-9);
    EXPECT_NEAR(m.tube().autoGain(), 1.0019073271, 1e-9);
    EXPECT_NEAR(m.tube().k(), 0.0070984, 1e-7);
    EXPECT_NEAR(m.tube().kneeB().e, 2.3901437, 1e-7);
    EXPECT_NEAR(settled(0.0), 0.0, 1e-15);
}

TEST_F(VereVuroByHand, TypeFollowsTheProductOrTheModuleDefault)
{
    struct Case {
        const char* label;
        double type; // NaN: unbound
        bool sideFilter;
    };
    const Case cases[] = {
        {"the product's declared default 1", 1.0, true},
        {"unbound: the module's own 0", std::nan(""), false},
        {"0.5 rounds away from zero to 1", 0.5, true},
        {"0.49 rounds to 0", 0.49, false},
        {"2", 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        storages.clear();
        for (CModuleParamSlot& s : m.params_)
            s.values = nullptr;
        bind(vereVuroProductValues(c.type));
        readAll(m);
        EXPECT_EQ(m.tube().runsSideFilter(), c.sideFilter);
    }
}

TEST_F(VereVuroByHand, EveryReadClearsTheState)
{
    bind(vereVuroProductValues(1.0));
    settled(1.0);
    EXPECT_NE(m.tube().state(), 0.0);
    readAll(m);
    EXPECT_EQ(m.tube().state(), 0.0);
}

// source -> VereVuro terminal (port 0), a second source on port 1 or none.
class VereVuroGraph : public TerminalFixture {
protected:
    static double mainSignal(int64_t i, int32_t c) { return 0.8 * std::sin(0.031 * double(i) + c); }
    static double sideSignal(int64_t i, int32_t c) { return 0.6 * std::sin(0.0071 * double(i) - c) + 0.1; }

    // The sink's samples of both channels over three blocks.
    void run(bool linkSide)
    {
        // Knees that differ, so the blend weight (and the side) shows.
        if (!defined_) {
            globalParam("ratio-b", "0.5");
            globalParam("knee-b", "4");
            runChunk();
            defined_ = true;
        }
        TestSource mainSource(pool, {{0, 0, 0}, {1, 0, 0}});
        TestSource sideSource(pool, {{1, 0, 0}, {0, 0, 0}}); // other order: matched by channel number
        mainSource.signal = mainSignal;
        sideSource.signal = [](int64_t i, int32_t k) { return sideSignal(i, 1 - k); };
        CModVereVuro terminal;
        setUpTerminal(terminal, {0.015, true, false},
                      {decl(CModVereVuroModule::kRatioB, "ratio-b"), decl(CModVereVuroModule::kKneeB, "knee-b")});
        TestSink sink(pool);
        mainSource.connectOutput(&terminal, 0, 0);
        if (linkSide)
            sideSource.connectOutput(&terminal, 1, 0);
        terminal.connectOutput(&sink, 0, 0);
        for (int b = 0; b < 3; ++b) {
            mainSource.process();
            sideSource.process();
            terminal.process();
            sink.process();
        }
        for (int32_t c = 0; c < 2; ++c)
            out[c] = sink.channel(c);
        terminal.disconnect();
        mainSource.disconnect();
        sideSource.disconnect();
    }
    // The tube with the same settings over the same samples.
    std::vector<double> expected(int32_t c, bool fromSide) const
    {
        CVereVuroTube tube;
        tube.settings.ratioB = 0.5;
        tube.settings.kneeB = 4.0;
        tube.setup(kTestRate);
        const int32_t n = 3 * kTestFrames;
        std::vector<double> x(static_cast<size_t>(n)), v(static_cast<size_t>(n)), y(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            x[size_t(i)] = mainSignal(i, c);
            v[size_t(i)] = fromSide ? sideSignal(i, c) : x[size_t(i)];
        }
        for (int32_t b = 0; b < 3; ++b) {
            const size_t at = size_t(b * kTestFrames);
            tube.process(&x[at], &v[at], &y[at], kTestFrames);
        }
        return y;
    }

    std::vector<double> out[2];
    bool defined_ = false;
};

TEST_F(VereVuroGraph, SideInputFromPortOneOrTheMainInput)
{
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "port 1 linked" : "port 1 unlinked");
        run(linked);
        for (int32_t c = 0; c < 2; ++c) {
            const std::vector<double> want = expected(c, linked);
            const std::vector<double> other = expected(c, !linked);
            ASSERT_EQ(out[c].size(), want.size());
            double apart = 0.0;
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(out[c][i], want[i]) << "channel " << c << ", sample " << i;
                apart = std::fmax(apart, std::fabs(want[i] - other[i]));
            }
            EXPECT_GT(apart, 1e-3) << "the side signal makes a difference";
        }
    }
}

} // namespace
