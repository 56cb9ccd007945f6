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
    static constexpr uint32_t kFrameBytes = kFrameHeadBytes + kPayloadBytes;

    CAudioVizDataMeter() : CAudioVizData(CAudioVizKind::meter) {}

    CError* save(COutputStream& out) const override;
    CError* load(CInputStream& in) override;
    // The base fields and both readings of another meter record.
    void copyFrom(const CAudioVizDataMeter& other);
    // Reads a whole meter frame lying in memory (`available` bytes from
    // `frame`) into this record, as `loadNew` would (the byte count is not
    // used): kFrameBytes read. False, with nothing read, for a frame of
    // another kind or one that does not fit; `loadNew` then reads it.
    bool loadFrameInPlace(const uint8_t* frame, uint32_t available)
    {
        static_assert(std::endian::native == std::endian::little, "frames are read in host order");
        uint32_t typeCode = 0;
        if (available < kFrameBytes)
            return false;
        std::memcpy(&typeCode, frame, 4);
        if (typeCode != uint32_t(CAudioVizKind::meter))
            return false;
        const uint8_t* payload = frame + kFrameHeadBytes;
        loadBaseInPlace(payload);
        std::memcpy(&level, payload + kBaseBytes, 8);
        std::memcpy(&peak, payload + kBaseBytes + 8, 8);
        return true;
    }

    double level = 0.0;
    double peak = 0.0;
};

} // namespace zel
