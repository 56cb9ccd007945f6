#pragma once
// Any thread, one owner at a time (CAudioVizData.h).
//
// A value array with five parameters of the producer's choosing; no module
// of this product produces one. The first eight values live inside the
// record, more in pooled storage of the exact size. Payload: base fields,
// [u32 n][n x f64][f64 p1][u32 p2][u32 p3][f64 p4][u32 p5].

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CArray.h"

namespace zel {

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr int32_t kInlineValues = 8;
    using CValues = CArray<double, kInlineValues>;

    CAudioVizDataSpectrum() : CAudioVizData(CAudioVizKind::spectrum) {}

    CError* save(COutputStream& out) const override;
    // Frees the previous values first; a count beyond kMaxArrayCount, or
    // beyond what the stream holds, fails.
    CError* load(CInputStream& in) override;
    void copyFrom(const CAudioVizDataSpectrum& other);
    // Replaces the values by `count` copies from `source` (exact storage).
    void setValues(const double* source, int32_t count);

    CValues values;
    double param1 = 0.0;
    uint32_t param2 = 0;
    uint32_t param3 = 0;
    double param4 = 0.0;
    uint32_t param5 = 0;
};

} // namespace zel
