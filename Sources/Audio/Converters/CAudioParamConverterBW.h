#pragma once
// "audio:cvt-bw": bandwidths in octaves, shown with two decimals (three in
// precise mode), mapped by a square law so that narrow bands get more of the
// control's travel.
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
    // Value of text that is not accepted, without clamping.
    static constexpr double kUnclampedFallback = 0.001;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;
    double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const override;

    // The square law, shared with the time converter.
    static double squareLawToPlain(double lo, double hi, double norm);
    static double squareLawToNorm(double lo, double hi, double plain);

    static CObject* create() { return new CAudioParamConverterBW(); }
    // Creator-table record: {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::bindClass}
};

} // namespace zel
