#pragma once
// Measuring filters: a stage list run through its own operations (or, for an
// FIR stage, convolved), and the one helper that measures a gain in dB by
// feeding a cosine and fitting the settled output.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/VORUD/CDCDAWOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// One row of a response table.
struct ResponseCase {
    double freq; // Hz
    double db;   // expected gain
    double tol;  // dB either side
    const char* label;
};

using BlockProcessor = std::function<void(const double* in, double* out, int32_t n)>;

// The gain of a linear, time-invariant processor at frequency f, in dB: a
// cosine runs through it for `settle` samples, then the output of the next
// `window` samples is fitted with a cosine and a sine of that frequency (least
// squares, exact for a pure tone at any window length).
inline double measureGainDb(const BlockProcessor& process, double f, double fs, int32_t settle = 20000,
                            int32_t window = 4000)
{
    constexpr int32_t kBlock = 256;
    const double w = 2.0 * M_PI * f / fs;
    double scc = 0, sss = 0, scs = 0, syc = 0, sys = 0;
    std::vector<double> in(kBlock), out(kBlock);
    for (int32_t start = 0; start < settle + window; start += kBlock) {
        for (int32_t i = 0; i < kBlock; ++i)
            in[size_t(i)] = std::cos(w * double(start + i) + 0.25);
        process(in.data(), out.data(), kBlock);
        for (int32_t i = 0; i < kBlock; ++i) {
            const int32_t n = start + i;
            if (n < settle)
                continue;
            const double c = std::cos(w * double(n)), s = std::sin(w * double(n)), y = out[size_t(i)];
            scc += c * c;
            sss += s * s;
            scs += c * s;
            syc += y * c;
            sys += y * s;
        }
    }
    const double det = scc * sss - scs * scs;
    double amplitude;
    if (std::fabs(det) < 1e-9 * scc * (sss + 1.0)) { // 0 Hz or fs / 2: the sine vanishes
        const double a = syc / scc;
        amplitude = std::fabs(a) / std::fabs(std::cos(0.25));
    } else {
        const double a = (syc * sss - sys * scs) / det;
        const double b = (sys * scc - syc * scs) / det;
        amplitude = std::sqrt(a * a + b * b);
    }
    return 20.0 * std::log10(amplitude);
}

// Checks every row of a table with the same processor, built afresh for each
// row.
inline void expectResponse(const std::function<BlockProcessor()>& make, double fs,
                           const std::vector<ResponseCase>& cases)
{
    for (const ResponseCase& c : cases)
        EXPECT_NEAR(measureGainDb(make(), c.freq, fs), c.db, c.tol) << c.label << " at " << c.freq << " Hz";
}

// A stage list running in series through the operations of its op sets (FIR
// stages by direct convolution), one channel.
class StageChain {
public:
    StageChain(const CAudioFilterStageList& stages, double fs)
    {
        for (int32_t i = 0; i < stages.count(); ++i) {
            const CAudioFilterStage* s = stages[i];
            Stage st;
            st.opSet = s->opSet;
            for (double v : s->numerator)
                st.coeffs.push_back(v);
            for (double v : s->denominator)
                st.coeffs.push_back(v);
            if (st.opSet != nullptr) {
                st.state.assign(st.opSet->stateSize / sizeof(double) + 1, 0.0);
                runOp(*st.opSet->init, int32_t(st.coeffs.size()), st.state.data(), st.coeffs.data(), nullptr, fs);
            } else {
                st.history.assign(st.coeffs.size(), 0.0);
            }
            stages_.push_back(std::move(st));
        }
    }

    void process(const double* in, double* out, int32_t n)
    {
        std::vector<double> a(in, in + n);
        std::vector<double> b(static_cast<size_t>(n));
        for (Stage& st : stages_) {
            if (st.opSet != nullptr)
                runOp(*st.opSet->process, n, b.data(), st.state.data(), a.data());
            else
                convolve(st, a.data(), b.data(), n);
            a.swap(b);
        }
        std::copy(a.begin(), a.end(), out);
    }

    // A processor that owns a fresh chain of the stages.
    static BlockProcessor make(const CAudioFilterStageList& stages, double fs)
    {
        auto chain = std::make_shared<StageChain>(stages, fs);
        return [chain](const double* in, double* out, int32_t n) { chain->process(in, out, n); };
    }

private:
    struct Stage {
        const CDCDAWOpSet* opSet = nullptr;
        std::vector<double> coeffs;
        std::vector<double> state;   // the op set's state block
        std::vector<double> history; // FIR: the last inputs, newest first
    };

    static void convolve(Stage& st, const double* in, double* out, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            st.history.pop_back();
            st.history.insert(st.history.begin(), in[i]);
            double y = 0;
            for (size_t k = 0; k < st.coeffs.size(); ++k)
                y += st.coeffs[k] * st.history[k];
            out[i] = y;
        }
    }

    std::vector<Stage> stages_;
};

} // namespace zel::test
