#pragma once
// Any thread, one owner at a time (CAudioVizData.h).
//
// A meter reading: the two level readings of one measurement. The meter
// module stores its level (smoothed RMS or ratio) first and its peak (held
// maximum or minimum) second. Payload: base fields, [f64 level][f64 peak]
// (40 bytes).

#include "Audio/Viz/CAudioVizData.h"

namespace zel {

class CAudioVizDataMeter : public CAudioVizData {
public:
    static constexpr uint32_t kPayloadBytes = kBaseBytes + 16;

    CAudioVizDataMeter() : CAudioVizData(CAudioVizKind::meter) {}

    CError* save(COutputStream& out) const override;
    CError* load(CInputStream& in) override;
    // The base fields and both readings of another meter record.
    void copyFrom(const CAudioVizDataMeter& other);

    double level = 0.0;
    double peak = 0.0;
};

} // namespace zel
