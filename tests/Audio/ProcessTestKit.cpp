/*
 * The source notes each block's address before delivering it, and the sink copies samples out
 * between gathering its inputs and releasing them, so tests can compare both records afterwards.
 */
#include "Audio/ProcessTestKit.h"

namespace zel::test {

TestSource::TestSource(CAudioBufferPool& pool, std::vector<CFormatEntry> channels, double rate)
    : channels_(std::move(channels))
{
    configure(processSetup(pool));
    setOutputFormat(channels_.data(), int32_t(channels_.size()), rate);
}

void TestSource::process()
{
    for (size_t c = 0; c < channels_.size(); ++c) {
        auto* block = static_cast<double*>(getPool()->alloc(frames * int32_t(sizeof(double))));
        for (int32_t i = 0; i < frames; ++i)
            block[i] = signal(position + i, int32_t(c));
        delivered.insert(block);
        deliverBlock(channels_[c].id, block);
    }
    setOutputBlockLength(frames);
    // Advances once per call, after all channels, so they share sample numbers: with 3 frames the
    // second call evaluates samples 3 to 5.
    position += frames;
}

TestSink::TestSink(CAudioBufferPool& pool)
{
    configure(processSetup(pool));
}

void TestSink::process()
{
    gatherInputs();
    for (int32_t p = 0; p < getPortCount(); ++p) {
        const CInputPort* port = portAt(p);
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const double* block = port->block(k);
            // A missing block adds no silence, so this channel's record ends up shorter.
            if (block == nullptr)
                continue;
            seen.insert(block);
            lastBlock[{port->id, port->records[k].channel}] = block;
            std::vector<double>& samples = received[{port->id, port->records[k].channel}];
            samples.insert(samples.end(), block, block + getBlockLength());
        }
    }
    // From here `seen` and `lastBlock` are addresses to compare, not to read through.
    releaseBuffers();
}

void TestSink::update()
{
    ++updates;
    if (onUpdate)
        onUpdate(*this);
}

} // namespace zel::test
