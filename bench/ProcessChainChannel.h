#pragma once
// The chains of the process benchmarks: one channel's stages run block by
// block (the plain reference's of ProcessChainPlain.h or the graph's own
// kernels of ProcessChainKernels.h), alone or beside the other channel's.

#include "ProcessChainPlain.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace zel::bench {

// A stage that can run together with the other channel's stage at the same
// place in the chain (the graph runs the two channels of a group in pairs).
class PlainPairStage {
public:
    virtual ~PlainPairStage() = default;
    // This stage on in[0] -> out[0] and `partner` on in[1] -> out[1]; false
    // (nothing run) when the two cannot run together.
    virtual bool runPair(PlainStage& partner, const double* const in[2], double* const out[2], int32_t n) = 0;
};

// One channel's chain; `process` runs a block of n base-rate samples. A
// tube's side signal is the input of the stage before it (the band's input).
class PlainChannel {
public:
    void add(std::unique_ptr<PlainStage> stage) { stages.push_back(std::move(stage)); }

    // `stageTime`, when given, is called around each stage with its index
    // (before: false, after: true).
    template<typename TTimer> void process(const double* in, double* out, int32_t n, TTimer&& stageTime)
    {
        reserve(n);
        const double* x = in;
        const double* before = nullptr;
        int32_t length = n;
        for (size_t k = 0; k < stages.size(); ++k) {
            PlainStage& stage = *stages[k];
            double* y = freeBuffer(x, before);
            if (auto* sideStage = dynamic_cast<PlainSideStage*>(&stage))
                sideStage->setSide(before);
            stageTime(k, false);
            stage.run(x, y, length);
            stageTime(k, true);
            length = stage.outputLength(length);
            before = x;
            x = y;
        }
        for (int32_t i = 0; i < length; ++i)
            out[i] = x[i];
    }
    void process(const double* in, double* out, int32_t n)
    {
        process(in, out, n, [](size_t, bool) {});
    }

    // Two channels of the same stages, stage by stage: a stage of the first
    // channel that is a PlainPairStage runs the second channel's with it.
    template<typename TTimer>
    static void processPair(PlainChannel (&ch)[2], const double* const in[2], double* const out[2], int32_t n,
                            TTimer&& stageTime)
    {
        ch[0].reserve(n);
        ch[1].reserve(n);
        const double* x[2] = {in[0], in[1]};
        const double* before[2] = {nullptr, nullptr};
        int32_t length = n;
        for (size_t k = 0; k < ch[0].stages.size(); ++k) {
            double* y[2];
            for (int32_t c = 0; c < 2; ++c) {
                y[c] = ch[c].freeBuffer(x[c], before[c]);
                if (auto* sideStage = dynamic_cast<PlainSideStage*>(ch[c].stages[k].get()))
                    sideStage->setSide(before[c]);
            }
            stageTime(k, false);
            auto* pair = dynamic_cast<PlainPairStage*>(ch[0].stages[k].get());
            if (pair == nullptr || !pair->runPair(*ch[1].stages[k], x, y, length)) {
                ch[0].stages[k]->run(x[0], y[0], length);
                ch[1].stages[k]->run(x[1], y[1], length);
            }
            stageTime(k, true);
            length = ch[0].stages[k]->outputLength(length);
            for (int32_t c = 0; c < 2; ++c) {
                before[c] = x[c];
                x[c] = y[c];
            }
        }
        for (int32_t c = 0; c < 2; ++c)
            std::copy(x[c], x[c] + length, out[c]);
    }

    std::vector<std::unique_ptr<PlainStage>> stages;

private:
    void reserve(int32_t n)
    {
        size_t room = size_t(n), length = size_t(n);
        for (const auto& stage : stages) {
            length = size_t(stage->outputLength(int32_t(length)));
            room = std::max(room, length);
        }
        for (auto& buffer : buffers_)
            if (buffer.size() < room)
                buffer.resize(room);
    }
    // A buffer that is neither the stage's input nor the input before it.
    double* freeBuffer(const double* x, const double* before)
    {
        for (auto& buffer : buffers_)
            if (buffer.data() != x && buffer.data() != before)
                return buffer.data();
        return nullptr;
    }

    std::vector<double> buffers_[3];
};

} // namespace zel::bench
