#pragma once
// Any thread, one owner at a time (CAudioVizData.h).
//
// A text with a 32-bit value; no module of this product produces one, the
// transport carries it unchanged. Payload: base fields, [string text][u32
// value].

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CString.h"

namespace zel {

class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(CAudioVizKind::info) {}

    CError* save(COutputStream& out) const override;
    CError* load(CInputStream& in) override;
    void copyFrom(const CAudioVizDataInfo& other);

    CString text;
    uint32_t value = 0;
};

} // namespace zel
