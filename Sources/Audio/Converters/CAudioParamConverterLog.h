#pragma once
// Logarithmic mapping between a component's bounds (both must be positive),
// with a power curve and an optional unity threshold: "scale-power" p bends
// the normalized axis (n^p), "scale-threshold" t puts plain 1.0 at the
// normalized position t, with the power curve below it and a purely
// logarithmic run from 1.0 up to the maximum above it. Base of the frequency
// and gain converters; never created by tag.
//
// Any thread: the mappings keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterLog : public CAudioParamConverter {
public:
    // No threshold: the whole range is one logarithmic run.
    static constexpr double kNoThreshold = -1.0;

    CAudioParamConverterLog();

    // The inherited init, then "scale-power" (1 when absent or not a number;
    // must be above 0) and "scale-threshold" (none when absent or not a
    // number; must not exceed 1).
    CError* init() override;

    double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const override;

    // The plain logarithmic run from lo (position 0) to hi (position 1), and
    // back; shared with the time converter's logarithmic mode.
    static double geometricToPlain(double lo, double hi, double position);
    static double geometricToNorm(double lo, double hi, double plain);

    double getScalePower() const { return scalePower_; }
    double getScaleThreshold() const { return scaleThreshold_; }

private:
    bool hasThreshold() const { return scaleThreshold_ > 0.0; }
    // x^e through exp and ln; the sign of x is kept, so that values beyond
    // the range map monotonically instead of to NaN. Identity when the power
    // counts as 1.
    double curve(double x, double e) const;

    double scalePower_ = 1.0;
    double scaleThreshold_ = kNoThreshold;
};

} // namespace zel
