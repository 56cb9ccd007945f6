#pragma once
// Small processes for testing the process base through its real paths: a
// source that delivers counted blocks, a sink that records what it gathers,
// a stage that delays its input by a fixed latency and says so in its output
// format, and a composite that only passes its wiring on. Plus a check that
// the buffer pool holds every block again.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CDSPModDelay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace zel::test {

constexpr double kTestRate = 44100.0;
constexpr int32_t kTestFrames = 256;
constexpr int32_t kTestBlockList = 3; // 256 doubles: 2048-byte blocks

inline CAudioProcessBase::CSetup processSetup(CAudioBufferPool& pool)
{
    CAudioProcessBase::CSetup setup;
    setup.pool = &pool;
    return setup;
}

// Delivers one block per output channel and call of `process`; sample i of
// the run (counted from the first block) on output channel c is signal(i, c).
class TestSource : public CAudioProcessBase {
public:
    using Signal = std::function<double(int64_t sample, int32_t channel)>;

    TestSource(CAudioBufferPool& pool, std::vector<CFormatEntry> channels, double rate = kTestRate);
    // A new latency for every channel, or a new rate.
    void setFormat(int32_t latency, double rate)
    {
        for (CFormatEntry& e : channels_)
            e.latency = latency;
        setOutputFormat(channels_.data(), int32_t(channels_.size()), rate);
    }
    void process() override;

    Signal signal = [](int64_t, int32_t channel) { return double(channel + 1); };
    int32_t frames = kTestFrames;
    int64_t position = 0;
    std::set<const double*> delivered;

private:
    std::vector<CFormatEntry> channels_;
};

// Gathers, records the samples and blocks of every input channel by port id
// and channel number, releases.
class TestSink : public CAudioProcessBase {
public:
    using Key = std::pair<int32_t, int32_t>; // port id, channel number

    explicit TestSink(CAudioBufferPool& pool);
    void process() override;
    void update() override;
    const std::vector<double>& channel(int32_t channelNumber, int32_t portId = 0) { return received[{portId, channelNumber}]; }

    std::map<Key, std::vector<double>> received;
    std::map<Key, const double*> lastBlock;
    std::set<const double*> seen;
    int32_t updates = 0;
    std::function<void(TestSink&)> onUpdate;
};

// Delays every channel of port 0 by `delay` samples with a delay line of the
// module form and adds that much latency to its output format; with a gain
// other than 1 it also scales.
class TestDelayStage : public CAudioProcessBase {
public:
    TestDelayStage(CAudioBufferPool& pool, int32_t delay, double gain = 1.0)
        : delay_(delay)
        , gain_(gain)
    {
        configure(processSetup(pool));
    }
    void update() override
    {
        if (!isFormatChanged())
            return;
        const CInputPort* port = port0();
        std::vector<CFormatEntry> out;
        lines_.clear();
        for (int32_t k = 0; k < port->channelCount; ++k) {
            out.push_back({port->records[k].channel, port->records[k].group, getInputLatency() + delay_});
            lines_.push_back(std::make_unique<CDSPModDelay>());
            lines_.back()->init(getPool(), {CDSPModDelay::kModuleSegment,
                                            CDSPModDelay::crossfadeSamples(getInputSampleRate()), 0,
                                            CDSPModDelay::EFill::Zero});
            lines_.back()->setDelay(delay_, CDSPModDelay::kPlainValue);
        }
        setOutputFormat(out.data(), int32_t(out.size()), getInputSampleRate());
    }
    void process() override
    {
        gatherInputs();
        const CInputPort* port = port0();
        for (int32_t k = 0; k < port->channelCount; ++k) {
            double* out = newBlock();
            lines_[size_t(k)]->process(port->block(k), out, getBlockLength());
            for (int32_t i = 0; i < getBlockLength(); ++i)
                out[i] *= gain_;
            deliverBlock(port->records[k].channel, out);
        }
        setOutputBlockLength(getBlockLength());
        releaseBuffers();
    }

private:
    int32_t delay_;
    double gain_;
    std::vector<std::unique_ptr<CDSPModDelay>> lines_;
};

// Passes its wiring on: its input port 0 goes straight to its targets or to
// its inner processes.
class TestComposite : public CAudioProcessBase {
public:
    explicit TestComposite(CAudioBufferPool& pool)
    {
        configure(processSetup(pool));
        setHasOwnConnections(false);
    }
    void process() override
    {
        gatherInputs();
        releaseBuffers();
    }
};

// Every block of the list is on its free list exactly once, with count 1,
// and every block in `used` is among them.
inline ::testing::AssertionResult poolHoldsAll(CAudioBufferPool& pool, int32_t list,
                                               const std::set<const double*>& used)
{
    const int32_t count = pool.freeCount(list);
    std::vector<void*> taken;
    for (int32_t i = 0; i < count; ++i)
        taken.push_back(pool.alloc((list + 1) * CAudioBufferPool::kClassBytes));
    const std::set<const void*> free(taken.begin(), taken.end());
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (int32_t(free.size()) != count)
        result = ::testing::AssertionFailure() << "a block is on the free list twice";
    for (void* block : taken)
        if (CAudioBufferPool::header(block)->refCount != 1)
            result = ::testing::AssertionFailure() << "a free block has count " << CAudioBufferPool::header(block)->refCount;
    for (const double* block : used)
        if (free.count(block) == 0)
            result = ::testing::AssertionFailure() << "a block is still referenced";
    for (void* block : taken)
        CAudioBufferPool::release(block);
    return result;
}

} // namespace zel::test
