#pragma once
// "audio:cvt-gain": linear gain factors shown, typed and displayed in
// decibels (dB = 8.685889638065037 ln v), on the logarithmic mapping of its
// base. "decimals" (0 to 10) sets the normal form's decimals.
//
// Any thread: the conversions keep no state.

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zel {

class CAudioParamConverterGain : public CAudioParamConverterLog {
public:
    // Decibels per neper: 20 / ln 10.
    static constexpr double kDbPerNeper = 8.685889638065037;

    // The Log base's init, then "decimals".
    CError* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const override;

    static double factorToDb(double factor);
    static double dbToFactor(double db);

    int32_t getDecimals() const { return decimals_; }

    static CObject* create() { return new CAudioParamConverterGain(); }
    // Creator-table record: {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::bindClass}

private:
    int32_t decimals_ = 0;
};

} // namespace zel
