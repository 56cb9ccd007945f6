#pragma once
// Main thread only (the editor's).
//
// The record behind one named colour of the palette: four adjustments
// (brightness, contrast, opacity, hover brightness), up to three tones, and
// the colours derived from them: one or more gradient colours and, for a
// hoverable colour, a hover colour. Deriving a colour costs 256 colour-space
// conversions, so `setValues` derives only when a value really changed; the
// palette keeps records between sessions in the stream form below so that
// unchanged colours are not derived again.
//
// Stream form (little-endian): brightness, contrast, hover brightness and
// opacity as f64; tone, tone2, tone3 as u32 (0x00RRGGBB, kNoTone for none);
// the colour count as u32 and that many colour records (CColor, 776 bytes
// each); a u8 hover flag and, when it is not 0, the hover colour's record.

#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

class CColor;
class CError;
class CInputStream;
class COutputStream;

class CDynamicColorData : public CZelMemAllocator {
public:
    // A tone that is not given; its channels read as 255 (white).
    static constexpr uint32_t kNoTone = 0xFFFFFFFFu;
    // Two doubles are the same when they differ by at most this times the
    // sum of their magnitudes.
    static constexpr double kChangeEpsilon = 2.2204461e-16;
    // The most colours `read` takes from a stream that cannot tell how many
    // bytes it has left.
    static constexpr int32_t kMaxUncheckedColorCount = 4096;

    // `gradientSize` colours (value 1, no shades yet) and a hover colour
    // when hoverable. Values start where no real colour is, so that the
    // first `setValues` derives.
    CDynamicColorData(int32_t gradientSize, bool hoverable);
    ~CDynamicColorData();
    CDynamicColorData(const CDynamicColorData&) = delete;
    CDynamicColorData& operator=(const CDynamicColorData&) = delete;

    // Stores the values and derives every colour when any differs from the
    // stored ones; whether it did.
    bool setValues(uint32_t tone, uint32_t tone2, uint32_t tone3, double brightness, double contrast, double opacity,
                   double hoverBrightness);

    // The stream form. A read that fails stops at that field and keeps what
    // it read before; a colour count that the bytes left cannot hold (or a
    // negative one) fails before anything changes. `read` derives nothing.
    CError* read(CInputStream& in);
    CError* write(COutputStream& out) const;

    int32_t getGradientSize() const { return colors_.count(); }
    CColor* getColor(int32_t i) const { return colors_[i]; }
    // Null for a colour without hover colour.
    CColor* getHoverColor() const { return hoverColor_; }

    double getBrightness() const { return brightness_; }
    double getContrast() const { return contrast_; }
    double getHoverBrightness() const { return hoverBrightness_; }
    double getOpacity() const { return opacity_; }
    uint32_t getTone() const { return tone_; }
    uint32_t getTone2() const { return tone2_; }
    uint32_t getTone3() const { return tone3_; }

private:
    bool sameValues(uint32_t tone, uint32_t tone2, uint32_t tone3, double brightness, double contrast, double opacity,
                    double hoverBrightness) const;
    void deriveColors();
    // Deletes the colours from index `from` on and shortens the list.
    void truncateColors(int32_t from);

    double brightness_ = -1.0;
    double contrast_ = -1.0;
    double hoverBrightness_ = 0.0;
    double opacity_ = -1.0;
    uint32_t tone_ = kNoTone;
    uint32_t tone2_ = kNoTone;
    uint32_t tone3_ = kNoTone;
    CArray<CColor*, 8> colors_;    // owned
    CColor* hoverColor_ = nullptr; // owned
};

} // namespace zel
