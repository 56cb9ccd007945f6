#pragma once
// A started stereo (or wider) instance run on a generated signal in host
// blocks of 512 frames, 64-bit planar buffers, with settings made between
// blocks as the editor makes them (plain values into the instance's
// parameters, applied at the next block). Measuring helpers for what comes
// out: the largest second difference over a span, finiteness, peaks.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"

#include "WrapperFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel::test {

// One element of an instance parameter, by full name, as a plain value.
struct CSetting {
    const char* name;
    int32_t group;
    int32_t element;
    double value;
};

inline void applySetting(CAudioWrapper& w, const CSetting& s)
{
    CAudioParam* param = w.getParamCollector()->getSharedParamRemapped(CString(s.name));
    ASSERT_NE(param, nullptr) << s.name;
    ASSERT_NE(param->getDefinition(), nullptr) << s.name;
    CAudioParamChange change;
    change.group = s.group;
    change.firstElement = s.element;
    change.elementCount = 1;
    change.layout = param->getDefinition()->getLayout();
    change.values = &s.value;
    param->setValues(change, nullptr, {});
}

inline void applySettings(CAudioWrapper& w, const std::vector<CSetting>& settings)
{
    for (const CSetting& s : settings)
        applySetting(w, s);
}

class CSignalRun {
public:
    static constexpr int32_t kBlock = 512;
    // Sample `frame` of channel `channel`.
    using CSignal = std::function<double(int64_t frame, int32_t channel)>;
    // Called before the block that starts at `frame`.
    using CHook = std::function<void(int64_t frame)>;

    CSignalRun(CTestWrapper& w, int32_t channels, double rate) : w_(w), channels_(channels), rate_(rate)
    {
        w.setSampleRate(rate);
        w.setChannelCounts({uint32_t(channels), 0, uint32_t(channels)});
        w.setBusFormats({{true, false}, {}, {true, false}});
        w.resume();
    }

    int64_t frames(double seconds) const { return int64_t(std::llround(seconds * rate_)); }

    // Runs `count` frames; the output channels, appended to what ran before.
    void run(const CSignal& signal, int64_t count, const CHook& hook = {})
    {
        out.resize(size_t(channels_));
        auto inBlock = std::vector<std::vector<double>>(size_t(channels_), std::vector<double>(size_t(kBlock)));
        auto outBlock = std::vector<std::vector<double>>(size_t(channels_), std::vector<double>(size_t(kBlock)));
        std::vector<const void*> inPointers;
        std::vector<void*> outPointers;
        for (int32_t c = 0; c < channels_; ++c) {
            inPointers.push_back(inBlock[size_t(c)].data());
            outPointers.push_back(outBlock[size_t(c)].data());
        }
        for (int64_t done = 0; done < count;) {
            const int32_t n = int32_t(std::min<int64_t>(kBlock, count - done));
            if (hook)
                hook(position_);
            for (int32_t c = 0; c < channels_; ++c)
                for (int32_t i = 0; i < n; ++i)
                    inBlock[size_t(c)][size_t(i)] = signal(position_ + i, c);
            w_.processBlock(inPointers.data(), outPointers.data(), n);
            for (int32_t c = 0; c < channels_; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), outBlock[size_t(c)].begin(),
                                      outBlock[size_t(c)].begin() + n);
            done += n;
            position_ += n;
        }
    }

    int64_t position() const { return position_; }

    std::vector<std::vector<double>> out;

private:
    CTestWrapper& w_;
    int32_t channels_;
    double rate_;
    int64_t position_ = 0;
};

inline CSignalRun::CSignal sine(double freq, double amplitude, double rate)
{
    return [=](int64_t frame, int32_t) { return amplitude * std::sin(2.0 * M_PI * freq * double(frame) / rate); };
}

// The largest |x[n+1] - 2 x[n] + x[n-1]| for n in [from, to).
inline double largestSecondDifference(const std::vector<double>& x, int64_t from, int64_t to)
{
    double largest = 0.0;
    for (int64_t n = std::max<int64_t>(from, 1); n < to && n + 1 < int64_t(x.size()); ++n)
        largest = std::max(largest, std::fabs(x[size_t(n + 1)] - 2.0 * x[size_t(n)] + x[size_t(n - 1)]));
    return largest;
}

// The first frame holding NaN or an infinity, or -1.
inline int64_t firstNonFinite(const std::vector<double>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (!std::isfinite(x[i]))
            return int64_t(i);
    return -1;
}

inline double peak(const std::vector<double>& x, int64_t from, int64_t to)
{
    double largest = 0.0;
    for (int64_t n = from; n < to && n < int64_t(x.size()); ++n)
        largest = std::max(largest, std::fabs(x[size_t(n)]));
    return largest;
}

} // namespace zel::test
