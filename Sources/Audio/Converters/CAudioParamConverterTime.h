#pragma once
// "audio:cvt-time": times in the parameter's unit (the product: seconds),
// shown, typed and displayed in that unit divided by "scale" (the product:
// milliseconds). The mapping is logarithmic with "is-log", linear with
// "is-exact", else a square law; "is-exact" also keeps two decimals at every
// size, and "is-precise" adds one. Short texts of thousands end in "*".
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    CAudioParamConverterTime();

    // The inherited init, then "is-log", "scale" (required, above 0),
    // "is-exact" and "is-precise".
    CError* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;
    double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const override;

    double getScale() const { return scale_; }

    static CObject* create() { return new CAudioParamConverterTime(); }
    // Creator-table record: {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::bindClass}

private:
    // `display` (value / scale) in the short form and in the other forms.
    static CString shortText(double display);
    CString longText(double display) const;

    bool log_ = false;
    double scale_ = 0.0;
    bool exact_ = false;
    int32_t preciseDecimals_ = 0; // 1 with "is-precise"
};

} // namespace zel
