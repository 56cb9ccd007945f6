#pragma once
// Byte item of a parameter data list: the value of a raw parameter. Up to 64
// bytes stay inside the item.

#include "Audio/Params/CAudioParamDataItem.h"
#include "Core/CBuffer.h"

namespace zel {

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItemRaw() = default;

    CAudioParamDataItem* clone() const override;
    // [u32 size][bytes].
    CError* save(COutputStream& out) const override;
    // [u32 size][bytes]; the size is checked against the stream before any
    // memory is sized from it.
    CError* load(CInputStream& in) override;
    ParamDataType type() const override { return ParamDataType::kRaw; }

    CBuffer bytes;
};

} // namespace zel
