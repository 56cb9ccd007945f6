#pragma once
// "audio:cvt-freq": frequencies in hertz on the logarithmic mapping of its
// base; thousands are written and read with a "k" suffix ("4.90k"), and the
// parameter's first switch entry (a value with a name, such as "Off") is
// shown and accepted by its name.
//
// Any thread: the conversions keep no state.

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zel {

class CAudioParamConverterFreq : public CAudioParamConverterLog {
public:
    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;

    static CObject* create() { return new CAudioParamConverterFreq(); }
    // Creator-table record: {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::bindClass}

private:
    // Hertz from text with an optional "k"/"K" suffix (times 1000).
    static bool parseHertz(const CString& text, double& out);
    static CString shortText(double value);
    static CString normalText(double value);
};

} // namespace zel
