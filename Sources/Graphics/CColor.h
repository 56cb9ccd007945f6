#pragma once
// Threads: built and read by the thread that owns the editor objects (the
// main thread); render threads only read a finished shade table. Callers
// serialise writers against readers.
//
// A drawing colour: an opacity and a ramp of 256 shades of one hue, from dark
// (shade 0) to the colour itself (shade 255). The shades are made once, in
// CIE L*a*b* (only the lightness varies along the ramp), so fills pick a shade
// by index and never do colour arithmetic per pixel. The table is one
// 1024-byte pooled block, allocated at the first build or read and reused by
// every later one: rebuilding a colour allocates nothing.
//
// Stored colour record (776 bytes, little-endian, no header): the opacity as
// a double, then three planes of 256 bytes (red, green, blue of shades 0 to
// 255). Alpha is not stored; every build and read sets it to 255.

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CColor {
public:
    // One shade, in the byte order of the drawing bitmap.
    struct Shade {
        uint8_t red;
        uint8_t green;
        uint8_t blue;
        uint8_t alpha;
    };
    static constexpr int kShadeCount = 256;
    static constexpr uint32_t kRecordBytes = 8 + 3 * kShadeCount;

    CColor() = default;
    ~CColor();
    CColor(const CColor&) = delete;
    CColor& operator=(const CColor&) = delete;

    // r, g, b in 0..255. Contrast 0.5 gives a lightness ramp linear in the
    // shade index, 1 gives 256 equal shades, smaller values darken the middle;
    // brightness is added to the colour's L*.
    void buildFromRGB(int r, int g, int b, double contrast, double opacity, double brightness);
    // A linear ramp from black to r, g, b; opacity 1.
    void buildLinear(int r, int g, int b);
    // Every shade the same colour (no ramp); the opacity stays.
    void buildUniform(const Shade& shade);
    // A table made by hand: the 256 shades given, at that opacity.
    void buildFromShades(const Shade* shades, double opacity);

    // One colour record. A failed read changes nothing.
    CError* read(CInputStream& in);
    // One colour record; a colour never built or read writes black planes.
    CError* write(COutputStream& out) const;

    double opacity() const { return opacity_; }
    // Null until the first build or read, then 256 shades.
    const Shade* shades() const { return shades_; }
    // Grows by 1 with every build (wrapping); a read leaves it alone.
    uint32_t changeCount() const { return changeCount_; }

    // hue in 0..1 (clamped; NaN counts as 1) to r, g, b in 0..1.
    static void hueToRGB(double rgb[3], double hue);
    // sRGB (0..255, D65 white) to L*a*b* and back; labToRgb does not clamp.
    static void rgbToLab(const double rgb[3], double lab[3]);
    static void labToRgb(const double lab[3], double rgb[3]);

private:
    // The table, allocated when missing; the count grows by 1.
    Shade* beginBuild();

    double opacity_ = 1.0;
    Shade* shades_ = nullptr;
    uint32_t changeCount_ = 0;
};

} // namespace zel
