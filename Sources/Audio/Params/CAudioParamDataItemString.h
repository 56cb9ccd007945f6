#pragma once
// Text item of a parameter data list: the value of a string parameter.

#include "Audio/Params/CAudioParamDataItem.h"
#include "Core/CString.h"

namespace zel {

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& text) : text(text) {}

    CAudioParamDataItem* clone() const override;
    // One stream string.
    CError* save(COutputStream& out) const override;
    // One stream string; a stored text of exactly one blank reads as the
    // empty text.
    CError* load(CInputStream& in) override;
    ParamDataType type() const override { return ParamDataType::kString; }

    CString text;
};

} // namespace zel
