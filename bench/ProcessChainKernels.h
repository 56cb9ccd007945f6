#pragma once
// The graph's side of the per-stage breakdown of bench_ProcessChain: each
// stage of the chain run by the kernel the graph's module runs (the same
// routine on a copy of the module's settings and state), so that a stage's
// cost in the graph can be set beside its plain reference. What the graph
// spends beyond the sum of these is its framework (gathering, pooled blocks,
// delivery). The kernels the graph runs on the two channels of a group at
// once run so here too (PlainPairStage).

#include "Audio/Modules/CModGain.h"
#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Modules/CVereVuroTube.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"
#include "Audio/VORUD/CDCDAWOp.h"
#include "ProcessChainChannel.h"

#include <cstring>
#include <vector>

namespace zel::bench {

class KernelInterpolator : public PlainStage {
public:
    int32_t outputLength(int32_t n) const override { return 2 * n; }
    void run(const double* in, double* out, int32_t n) override { interpolateBlock(in, out, n); }
};

class KernelDecimator : public PlainStage {
public:
    int32_t outputLength(int32_t n) const override { return n / 2; }
    void run(const double* in, double* out, int32_t n) override { decimateBlock(in, out, n); }
};

class KernelGain : public PlainStage {
public:
    explicit KernelGain(double factor) : factor_(factor) {}
    void run(const double* in, double* out, int32_t n) override { scaleBlock(in, out, n, factor_); }

private:
    double factor_;
};

// A filter operation on its own copy of the module's state block.
class KernelFilterOp : public PlainStage, public PlainPairStage {
public:
    KernelFilterOp(const CDCDAWOp& op, const void* state, uint32_t bytes) : op_(op), state_((bytes + 7) / 8)
    {
        std::memcpy(state_.data(), state, bytes);
    }
    void run(const double* in, double* out, int32_t n) override
    {
        runOp(op_, n, out, state_.data(), const_cast<double*>(in));
    }
    bool runPair(PlainStage& partner, const double* const in[2], double* const out[2], int32_t n) override
    {
        auto* other = dynamic_cast<KernelFilterOp*>(&partner);
        if (other == nullptr || &other->op_ != &op_)
            return false;
        return processBiquadPair(op_, state_.data(), other->state_.data(), in, out, n) ||
               processFirstOrderPair(op_, state_.data(), other->state_.data(), in, out, n) ||
               processHalfBandPair(op_, state_.data(), other->state_.data(), in, out, n);
    }

private:
    const CDCDAWOp& op_;
    std::vector<double> state_;
};

class KernelSatIn : public PlainStage, public PlainPairStage {
public:
    KernelSatIn(const CSatFNSettings& settings, int32_t window) : buffer_(size_t(window))
    {
        shaper_.settings = settings;
        shaper_.setup(window, buffer_.data());
    }
    // The same run on silence as the graph's (see PlainSatIn).
    bool catchUpOnSilence(double graphSum, bool graphFilled, int32_t blockLength, int32_t maxBlocks)
    {
        std::vector<double> zeros(size_t(blockLength), 0.0), ignored(zeros.size());
        for (int32_t b = 0; b <= maxBlocks; ++b) {
            const double sum = shaper_.sum();
            if (std::memcmp(&sum, &graphSum, sizeof sum) == 0 && shaper_.isFilled() == graphFilled)
                return true;
            run(zeros.data(), ignored.data(), blockLength);
        }
        return false;
    }
    void run(const double* in, double* out, int32_t n) override
    {
        rms.resize(size_t(n));
        shaper_.processInput(in, out, rms.data(), n);
    }
    bool runPair(PlainStage& partner, const double* const in[2], double* const out[2], int32_t n) override
    {
        auto* other = dynamic_cast<KernelSatIn*>(&partner);
        if (other == nullptr || !shaper_.canRunInputPair(other->shaper_))
            return false;
        rms.resize(size_t(n));
        other->rms.resize(size_t(n));
        double* const tracks[2] = {rms.data(), other->rms.data()};
        shaper_.processInputPair(other->shaper_, in, out, tracks, n);
        return true;
    }
    std::vector<double> rms;

private:
    CSatFNShaper shaper_;
    std::vector<double> buffer_;
};

class KernelSatOut : public PlainStage {
public:
    KernelSatOut(const CSatFNSettings& settings, int32_t window, const KernelSatIn* track)
        : buffer_(size_t(window)), track_(track)
    {
        shaper_.settings = settings;
        shaper_.setup(window, buffer_.data());
    }
    void run(const double* in, double* out, int32_t n) override
    {
        shaper_.processOutput(in, track_->rms.data(), out, n);
    }

private:
    CSatFNShaper shaper_;
    std::vector<double> buffer_;
    const KernelSatIn* track_;
};

class KernelTube : public PlainSideStage, public PlainPairStage {
public:
    KernelTube(const CVereVuroSettings& settings, double sampleRate)
    {
        tube_.settings = settings;
        tube_.setup(sampleRate);
    }
    void run(const double* in, double* out, int32_t n) override { tube_.process(in, side(), out, n); }
    bool runPair(PlainStage& partner, const double* const in[2], double* const out[2], int32_t n) override
    {
        auto* other = dynamic_cast<KernelTube*>(&partner);
        if (other == nullptr || !tube_.runsSideFilter() || !other->tube_.runsSideFilter())
            return false;
        const double* const sides[2] = {side(), other->side()};
        tube_.processSideFilterPair(other->tube_, in, sides, out, n);
        return true;
    }

private:
    CVereVuroTube tube_;
};

} // namespace zel::bench
