#pragma once
// "audio:cvt-ratio": ratios, such as a compression ratio. A plain value v
// below 1 stands for 1/v to 1 and is written "q:1"; a value of 1 or more
// stands for 1 to v and is written "1:v". Plain 1 itself never arises from
// text (it becomes 0.999 or 1.001). The mapping runs along the arc tangent,
// so that both sides of 1 get a fair share of the travel. "decimals" (1 to
// 10, required) sets the normal form's decimals.
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterRatio : public CAudioParamConverter {
public:
    // What the unclamped reading gives for text that is not accepted.
    static constexpr double kUnclampedFallback = 0.5;

    // The inherited init, then "decimals".
    CError* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;
    double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const override;
    double plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const override;

    // "x:y" reads as y / x (so "4:1" is 0.25 and "1:4" is 4), a bare x as
    // "x:1"; blanks around either number are allowed, a zero x is not.
    static bool parseRatio(const CString& text, double& out);

    int32_t getDecimals() const { return decimals_; }

    static CObject* create() { return new CAudioParamConverterRatio(); }
    // Creator-table record: {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::bindClass}

private:
    int32_t decimals_ = 0;
};

} // namespace zel
