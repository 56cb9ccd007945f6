// Block processing: events at their offsets, chunks of at most 512 frames,
// host buffers in and out of the graph's double-precision blocks.
//
// Audio thread: nothing here allocates but pooled sample blocks; the only
// lock is the audio environment's spin lock, tried with a bound.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessPorts.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CLog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <emmintrin.h>

namespace zel {

namespace {

// Cuts a host block into chunks that end where events fall, and runs the graph once per chunk with
// samples converted on both sides. processBlock sorts the queued events, then repeats: dispatch
// what is due, take over parameter changes, fill the input slots from the pool, run main_ and copy
// output_ to the host. blockPosition_ and readIndex_ keep the place in the block between these
// steps, and finishEvents empties the queue at the end. processSilentFrame takes a similar path
// with one zero frame and no host buffers.
template<typename T> void widen(const T* in, double* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = double(in[i]);
}

// Sample i of channel c of an interleaved set of `stride` channels.
template<typename T> void gather(const T* in, double* out, int32_t n, uint32_t c, uint32_t stride)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = double(in[size_t(i) * stride + c]);
}

// Whether n samples hold neither NaN, nor an infinity, nor a magnitude that
// a host's 32-bit samples cannot carry (it would become an infinity there):
// |x| <= FLT_MAX, compared in vector lanes (a NaN compares unordered, so
// "not less or equal" holds for it).
bool holdsOnlyCarriable(const double* x, int32_t n)
{
    // All bits but the sign, so the AND below yields |x|.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d limit = _mm_set1_pd(double(std::numeric_limits<float>::max()));
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    int32_t i = 0;
    // Failures are gathered in two accumulators without an early exit; one bad sample leaves a set
    // bit that later samples cannot clear.
    for (; i + 4 <= n; i += 4) {
        a = _mm_or_pd(a, _mm_cmpnle_pd(_mm_and_pd(_mm_loadu_pd(x + i), magnitude), limit));
        b = _mm_or_pd(b, _mm_cmpnle_pd(_mm_and_pd(_mm_loadu_pd(x + i + 2), magnitude), limit));
    }
    // The up to three samples left over. The load zeroes the upper lane and the scalar compare
    // passes it through, so only the lower lane can report a failure.
    for (; i < n; ++i)
        a = _mm_or_pd(a, _mm_cmpnle_sd(_mm_and_pd(_mm_load_sd(x + i), magnitude), limit));
    return _mm_movemask_pd(_mm_or_pd(a, b)) == 0;
}

// The host's output buffers of one block.
struct CHostOutput {
    void* const* buffers;
    CAudioWrapper::CBusFormat format;
    uint32_t count;

    // n samples of `block` (zeros for null) into channel ch from `frame` on;
    // a null channel pointer is skipped.
    void write(const double* block, uint32_t ch, int32_t frame, int32_t n) const
    {
        // Interleaved hosts hand over a single buffer, so index 0 serves every channel.
        void* base = buffers == nullptr ? nullptr : buffers[format.interleaved ? 0 : ch];
        if (base == nullptr)
            return;
        // With two interleaved channels, channel 1 from frame 10 on starts at sample 10 * 2 + 1 =
        // 21 and goes on in steps of 2; separate buffers use stride 1 and offset 0.
        const uint32_t stride = format.interleaved ? count : 1;
        const uint32_t c = format.interleaved ? ch : 0;
        if (format.is64Bit)
            put(block, static_cast<double*>(base) + size_t(frame) * stride, n, c, stride);
        else
            put(block, static_cast<float*>(base) + size_t(frame) * stride, n, c, stride);
    }

    template<typename T> static void put(const double* block, T* out, int32_t n, uint32_t c, uint32_t stride)
    {
        if (block == nullptr) {
            for (int32_t i = 0; i < n; ++i)
                out[size_t(i) * stride + c] = T(0);
            return;
        }
        if constexpr (std::is_same_v<T, double>) {
            if (stride == 1) {
                std::memcpy(out, block, size_t(n) * sizeof(double)); // bit for bit
                return;
            }
        }
        // The narrowing to float cannot overflow here, because writeOutput has put each block
        // through holdsOnlyCarriable first.
        for (int32_t i = 0; i < n; ++i)
            out[size_t(i) * stride + c] = T(block[i]);
    }
};

} // namespace

bool CAudioWrapper::setChannelCounts(const CChannelCounts& counts)
{
    // Clamped before any buffer or channel slot is indexed by them.
    const uint32_t inputs = std::min(counts.inputs, kMaxInputChannels);
    // The side chain is a part of the inputs, so it may not exceed them: with two inputs kept, a
    // request for three becomes two. runChunk relies on this when it subtracts one from the other.
    const uint32_t sideChain = std::min(counts.sideChain, inputs);
    const uint32_t outputs = std::min(counts.outputs, kMaxOutputChannels);
    std::lock_guard<CSpinLock> hold(env_->lock());
    if (inputs == inputCount_ && sideChain == sideChainCount_ && outputs == outputCount_)
        return false;
    inputCount_ = inputs;
    sideChainCount_ = sideChain;
    outputCount_ = outputs;
    // Raised only for a real change; updateIOFormat lowers it when it passes the new counts on.
    ioChanged_ = true;
    return true;
}

bool CAudioWrapper::queueEvent(const CEvent& event)
{
    // A full queue refuses the event instead of growing, and the caller learns it from the result.
    if (events_.count() >= eventRoom_)
        return false;
    events_.add(event);
    return true;
}

// Insertion sort: stable (equal offsets stay in arrival order, so the newer
// value wins) and without a scratch buffer.
void CAudioWrapper::sortEvents()
{
    for (int32_t i = 1; i < events_.count(); ++i) {
        const CEvent event = events_[i];
        int32_t j = i;
        for (; j > 0 && events_[j - 1].offset > event.offset; --j)
            events_[j] = events_[j - 1];
        events_[j] = event;
    }
    readIndex_ = 0;
}

// Handles the events due exactly at blockPosition_ and shortens the chunk to end at the next one.
// Needs sorted events: each later offset then lies ahead of the position, so the distance is
// positive. The result tells processBlock whether parameter changes may be waiting.
bool CAudioWrapper::dispatchEvents(int32_t& chunk)
{
    bool dispatched = false;
    while (readIndex_ < events_.count()) {
        const CEvent& event = events_[readIndex_];
        if (event.offset != uint32_t(blockPosition_)) {
            const int64_t untilEvent = int64_t(event.offset) - blockPosition_;
            chunk = int32_t(std::min<int64_t>(chunk, untilEvent));
            break;
        }
        if (event.type == kEventParamChange)
            onParamChangeEvent(event);
        else if (event.type == kEventReserved)
            onReservedEvent(event);
        dispatched = true;
        // Events of other types are stepped over too, or the loop would never end.
        ++readIndex_;
    }
    return dispatched;
}

void CAudioWrapper::finishEvents()
{
    events_.clear(); // events beyond the block are dropped
    readIndex_ = 0;
}

// For 1000 frames and one event at 600, with chunks of at most 512, the chunks are 512, 88 and 400
// frames long. beginChunk runs for the first and for the third, where the event was dispatched,
// but not at 512. An empty block returns early and leaves the queued events for the next one.
void CAudioWrapper::processBlock(const void* const* inputs, void* const* outputs, int32_t frames)
{
    CDenormalGuard guard;
    if (frames <= 0)
        return;
    // Compared again after the last chunk, so several latency changes within a block lead to one
    // report, and a change that was undone to none.
    const int32_t latency = env_->getLatency();
    sortEvents();
    blockPosition_ = 0;
    int32_t remaining = frames;
    bool first = true;
    while (remaining > 0) {
        int32_t chunk = std::min(remaining, kMaxChunkFrames);
        const bool dispatched = dispatchEvents(chunk);
        if (first || dispatched)
            beginChunk(first, chunk);
        first = false;
        runChunk(inputs, outputs, chunk, blockPosition_);
        blockPosition_ += chunk;
        env_->advanceRunningTime(chunk);
        remaining -= chunk;
    }
    if (env_->getLatency() != latency)
        onLatencyChanged();
    finishEvents();
}

// Takes the lists under the lock but works through and frees them after its release, so other
// threads wait only for the handover.
void CAudioWrapper::beginChunk(bool first, int32_t frames)
{
    CAudioVizCollector::CListenList* listens = nullptr;
    CAudioParamChangeList* changes = nullptr;
    bool exportChanged = false;
    // A thread that keeps the lock leaves both lists for the next chunk.
    if (env_->tryLockBounded()) {
        // tryLockBounded has already taken the lock; this only makes sure it is released.
        std::lock_guard<CSpinLock> hold(env_->lock(), std::adopt_lock);
        if (first) {
            env_->beginVizChunkLocked(frames);
            // The changed flag is taken only once the export table has been joined; until then it
            // stays set.
            exportChanged = vizCollector_->hasJoinedExportTable() && vizCollector_->takeExportSettingsChangedLocked();
            listens = vizCollector_->takePendingListensLocked();
        }
        changes = collector_->takeChangesLocked();
    }
    if (first)
        vizCollector_->collect(listens, exportChanged);
    if (changes != nullptr)
        collector_->applyChanges(*changes);
    CAudioVizCollector::freeListenList(listens);
    CAudioParamCollector::freeChangeList(changes);
}

void CAudioWrapper::runChunk(const void* const* inputs, void* const* outputs, int32_t frames, int32_t position)
{
    // Side-chain channels follow the main ones in the input slots: of four inputs with two
    // side-chain channels, slots 0 and 1 are main, 2 and 3 side-chain.
    const uint32_t sideChain = sideChainCount_;
    const uint32_t mainInputs = inputCount_ - sideChain;
    convertInput(inputs, formats_.mainInput, frames, position, 0, mainInputs);
    if (sideChain > 0)
        convertInput(sideChain_, formats_.sideChain, frames, position, mainInputs, sideChain);
    runGraph();
    writeOutput(outputs, frames, position);
}

void CAudioWrapper::runGraph()
{
    main_->process();
}

void CAudioWrapper::convertInput(const void* const* buffers, const CBusFormat& format, int32_t frames,
                                 int32_t position, uint32_t firstChannel, uint32_t count)
{
    for (uint32_t c = 0; c < count; ++c) {
        // A fresh block for each channel and chunk; 512 frames take 512 * 8 = 4096 bytes.
        auto* block = static_cast<double*>(pool_->alloc(frames * int32_t(sizeof(double))));
        fillChannel(block, buffers, format, frames, position, c, count);
        CAudioProcessChannel* slot = input_->descriptorOf(int32_t(firstChannel + c));
        if (slot == nullptr) {
            CAudioBufferPool::release(block);
            continue;
        }
        // The slot owns its block, so the previous one goes back to the pool before the new one
        // takes its place.
        CAudioBufferPool::releaseAndClear(slot->block);
        slot->block = block;
    }
    // Set even when no channel was converted, so the graph still learns the length of the chunk.
    input_->blockLength = frames;
}

void CAudioWrapper::fillChannel(double* block, const void* const* buffers, const CBusFormat& format, int32_t frames,
                                int32_t position, uint32_t channel, uint32_t count)
{
    // A single interleaved channel has its samples side by side, so it takes the plain paths
    // below.
    const bool spread = format.interleaved && count > 1;
    const void* source = buffers == nullptr ? nullptr : buffers[format.interleaved ? 0 : channel];
    if (source == nullptr) {
        if (options_.useDenorm)
            fillDenormNoise(noise_, block, frames);
        else
            std::fill(block, block + frames, 0.0);
    } else if (spread) {
        // The position counts frames, the buffer samples: in stereo, frame 512 starts at sample
        // 1024, and channel 1 reads 1025, 1027 and so on.
        const size_t start = size_t(position) * count;
        if (format.is64Bit)
            gather(static_cast<const double*>(source) + start, block, frames, channel, count);
        else
            gather(static_cast<const float*>(source) + start, block, frames, channel, count);
        if (options_.useDenorm)
            addDenormNoise(noise_, block, block, frames);
    } else if (format.is64Bit) {
        const double* in = static_cast<const double*>(source) + position;
        if (options_.useDenorm)
            addDenormNoise(noise_, in, block, frames);
        else
            std::memcpy(block, in, size_t(frames) * sizeof(double));
    } else {
        const float* in = static_cast<const float*>(source) + position;
        if (options_.useDenorm)
            addDenormNoiseFloat(noise_, in, block, frames);
        else
            widen(in, block, frames);
    }
}

void CAudioWrapper::writeOutput(void* const* outputs, int32_t frames, int32_t position)
{
    const CHostOutput host{outputs, formats_.output, outputCount_};
    // Frames already written per host channel. outputCount_ is clamped to kMaxOutputChannels, so
    // each accepted channel has an entry.
    int32_t written[kMaxOutputChannels] = {};
    output_->gatherInputs();
    const CAudioInputPort* port = output_->port0();
    const int32_t length = output_->getBlockLength();
    // All channels are checked before the first is written, so a bad one cannot leave the host
    // with half a chunk of sound. Clearing port ends this loop and skips the copy.
    for (int32_t k = 0; port != nullptr && k < port->channelCount; ++k) {
        const double* block = port->block(k);
        if (block != nullptr && !holdsOnlyCarriable(block, length)) {
            port = nullptr; // every channel of the chunk is written as silence below
            silenceNonFiniteOutput();
        }
    }
    for (int32_t k = 0; port != nullptr && k < port->channelCount; ++k) {
        const int32_t ch = port->records[k].channel;
        const double* block = port->block(k);
        if (ch < 0 || uint32_t(ch) >= host.count || block == nullptr)
            continue;
        // A second block for the same channel goes on where the first ended. If the first filled
        // all frames, nothing is left and the second is skipped.
        const int32_t n = std::min(frames - written[ch], length);
        if (n <= 0)
            continue;
        host.write(block, uint32_t(ch), position + written[ch], n);
        written[ch] += n;
    }
    // Only after the copy, since the port's blocks are read until then.
    output_->releaseBuffers();
    // Channels the graph left out or filled partly are completed with zeros, so the host does not
    // hear old buffer contents.
    for (uint32_t ch = 0; ch < host.count; ++ch)
        if (written[ch] < frames)
            host.write(nullptr, ch, position + written[ch], frames - written[ch]);
}

void CAudioWrapper::silenceNonFiniteOutput()
{
    // Without the reset, a bad value held in a filter or delay could spoil the following chunks as
    // well.
    main_->reset();
    output_->reset();
    if (nonFiniteLogged_)
        return;
    nonFiniteLogged_ = true;
    logFormat("CAudioWrapper: output held NaN, an infinity or more than a float carries; replaced by silence and "
              "the graph reset");
}

// Called by resume and suspend to bring format, events and parameter changes into the graph
// without host buffers. Only events at offset 0 are dispatched; later ones are dropped by
// finishEvents.
void CAudioWrapper::processSilentFrame()
{
    updateIOFormat();
    sortEvents();
    blockPosition_ = 0;
    int32_t chunk = 1;
    dispatchEvents(chunk);
    // Runs as a first chunk whether or not an event was dispatched, so the pending lists are taken
    // in either case.
    beginChunk(true, 1);
    const uint32_t inputs = inputCount_;
    for (uint32_t c = 0; c < inputs; ++c) {
        auto* block = static_cast<double*>(pool_->alloc(CAudioBufferPool::kClassBytes));
        // A plain zero even with useDenorm, as no noise is added here.
        block[0] = 0.0;
        CAudioProcessChannel* slot = input_->descriptorOf(int32_t(c));
        if (slot == nullptr) {
            CAudioBufferPool::release(block);
            continue;
        }
        CAudioBufferPool::releaseAndClear(slot->block);
        slot->block = block;
    }
    input_->blockLength = 1;
    const int32_t latency = env_->getLatency();
    runGraph();
    // The output is gathered and released without being written anywhere, so its blocks do not
    // stay behind for the next run.
    output_->gatherInputs();
    output_->releaseBuffers();
    env_->advanceRunningTime(1);
    if (env_->getLatency() != latency)
        onLatencyChanged();
    finishEvents();
}

} // namespace zel
