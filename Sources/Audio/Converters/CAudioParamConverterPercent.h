#pragma once
// "audio:cvt-percent": fractions shown, typed and displayed in percent
// (plain x 100), linear; the parameter's first switch entry is shown and
// accepted by its name.
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    static constexpr double kPercent = 100.0;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const override;

    static CObject* create() { return new CAudioParamConverterPercent(); }
    // Creator-table record: {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::bindClass}
};

} // namespace zel
