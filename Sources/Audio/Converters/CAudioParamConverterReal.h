#pragma once
// "audio:cvt-real": plain numbers, linear, with "decimals" (0 to 10) in the
// normal form.
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    // The inherited init, then "decimals".
    CError* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;

    int32_t getDecimals() const { return decimals_; }

    static CObject* create() { return new CAudioParamConverterReal(); }
    // Creator-table record: {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::bindClass}

private:
    int32_t decimals_ = 0;
};

} // namespace zel
