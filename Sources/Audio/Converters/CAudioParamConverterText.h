#pragma once
// "audio:cvt-text": the converter of string parameters, whose value is the id
// of a text item of the storage's data list. Text is stored as an item by the
// runtime parameter, not converted here: every text is accepted as 0.
//
// Any thread: the conversions keep no state.

#include "Audio/Params/CAudioParamConverter.h"

namespace zel {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override;
    // The text of the item with id rnd(value) in `data`; empty when there is
    // none or it holds bytes. The mode is ignored.
    CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                        ParamTextMode mode, double value) const override;

    static CObject* create() { return new CAudioParamConverterText(); }
    // Creator-table record: {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::bindClass}
};

} // namespace zel
