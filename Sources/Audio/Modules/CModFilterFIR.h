#pragma once
// Audio thread: `process` and `reset` allocate nothing but pooled sample
// blocks, take no lock and make no system call. `updateParams` rebuilds the
// filter: it runs the generators and takes the direct-form records, the
// convolvers and their FFT set-ups from the pooled allocator, the buffer
// pool and the set-up cache (whose mutex it holds while it plans), so it
// runs where the terminal reads parameters (configuration, or a change
// without "is-smooth-update"; the product's filters change smoothly, by a
// fresh module configured beside the running one).
// Main thread: the process's `init` resolves the definition's generator
// array and inputs.
//
// "audio:modFilterFIR": filters every channel with the impulse response that
// the generators of its "gen-array" compute from the module's parameters:
//
//   id 0 "count"   generators to run (1 when unbound); run k reads element e + k
//   id 1 "index"   item of the generator array for each run (0 when unbound)
//   id 2 "latency" log2 of the FFT block size B (7 when unbound), held to 4...14
//   id 3 "fixsr"   on: the generators design for 44100 Hz
//   id 4...        generator inputs, handed on by their parameter names
//
// The response is split between a direct-form head (only with
// "is-zero-latency": its first 64 taps, with a tail at B = 64 that joins it
// without a gap) and a partitioned FFT convolution delayed by B. Reported
// latency: input + generators' latency (+ B outside zero-latency mode); a
// channel without a filter part passes its input block on, at the input
// latency.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CModFilterGenDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioFilterGenArray;
class CPartitionedConvolver;

// What the process resolves from its definition once, for all its modules.
struct CModFilterFIRConfig : CModFilterGenConfig {
    bool zeroLatency = false;               // "is-zero-latency"
    bool countBound = true;                 // false: 1 run, whatever "count" holds
    bool indexBound = true;                 // false: item 0, whatever "index" holds
};

class CModFilterFIRModule : public CAudioModule {
public:
    enum EParamId : int32_t {
        kCount = 0,
        kIndex = 1,
        kLatency = 2,
        kFixSr = 3,
    };
    // Zero-latency mode: taps of the direct-form head, and the tail's block size.
    static constexpr int32_t kHeadTaps = 64;
    static constexpr double kFixedDesignRate = 44100.0;

    // How a filter part delivers its samples into the channel's output block.
    enum class EOutputMode { Write, Add };

    // The direct form of a short response: every sample is written twice into
    // a line of 2 x taps, so that each output sums one contiguous run of it.
    // With 0 taps it holds no line and outputs zeros.
    class DirectFIR : public CZelMemAllocator {
    public:
        DirectFIR() = default;
        ~DirectFIR();
        DirectFIR(const DirectFIR&) = delete;
        DirectFIR& operator=(const DirectFIR&) = delete;

        // Copies the coefficients; false (and no taps) when the pool gives no
        // memory.
        bool init(CAudioBufferPool* pool, const double* coefficients, int32_t taps);
        // The next block starts as if its first sample had been present forever.
        void reset() { reset_ = true; }
        void process(const double* x, double* y, int32_t frames, EOutputMode mode);
        int32_t taps() const { return taps_; }

    private:
        double step(double x);
        void prime(double x);

        double* coefficients_ = nullptr; // pooled
        double* line_ = nullptr;         // pooled, 2 x taps
        int32_t taps_ = 0;
        int32_t position_ = 0;
        bool reset_ = true;
    };

    CModFilterFIRModule() = default;
    ~CModFilterFIRModule() override;

    void registerParams() override;
    void init() override;
    void reset() override;
    void updateParams() override;
    void process() override;

    // --- inspection
    int32_t channelCount() const { return convolvers_.count(); }
    const CPartitionedConvolver* convolverAt(int32_t c) const { return convolvers_[c]; }
    const DirectFIR* directAt(int32_t c) const { return directs_[c]; }
    // B of the last rebuild (0 when it made no FFT part).
    int32_t fftBlockSize() const { return fftBlockSize_; }
    // Taps of the response of the last rebuild (0 when none).
    int32_t responseTaps() const { return responseTaps_; }

protected: // open to tests of the module
    // One run's value of a slot: the value rule at element + k.
    double valueAt(const CModuleParamSlot& slot, uint32_t k, double fallback) const;
    void resizeChannels(int32_t count);
    void destroyChannel(int32_t c);
    void rebuild();
    void runGenerators(CAudioFilterStageList& stages, double* values);
    void buildChannels(const double* taps, int32_t count, uint32_t generatorLatency);

    const CModFilterFIRConfig* config_ = nullptr;
    CModuleParamSlot count_;
    CModuleParamSlot index_;
    CModuleParamSlot latency_;
    CModuleParamSlot fixSr_;
    CArray<CModuleParamSlot, 8> genSlots_; // by config_->genInputs
    bool needsInit_ = true;
    CArray<CPartitionedConvolver*, 8> convolvers_; // owned, per channel
    CArray<DirectFIR*, 8> directs_;                // owned, per channel
    int32_t fftBlockSize_ = 0;
    int32_t responseTaps_ = 0;
};

class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {
public:
    // The terminal's init, then (from a CModFilterFIRDef) the generator
    // configuration of the modules.
    CError* init() override;
    const CModFilterFIRConfig& config() const { return config_; }
    // For processes set up by hand (tests): the configuration to use.
    void setConfig(const CModFilterFIRConfig& config) { config_ = config; }

private:
    CModFilterFIRConfig config_;
};

} // namespace zel
