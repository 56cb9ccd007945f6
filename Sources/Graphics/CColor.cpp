/*
 * Turns a base colour into a table of shades, and converts between sRGB and L*a*b* and from hue to
 * RGB. The build methods start with beginBuild, which counts the change and allocates the table on
 * first use, and then fill the whole table; read and write move it as separate colour planes.
 * buildFromRGB goes through rgbToLab, scales the lightness and returns through labToRgb, whose
 * results shadeByte clamps into bytes.
 */
#include "Graphics/CColor.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"
#include "Graphics/RoundHalfAway.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

static_assert(sizeof(CColor::Shade) == 4, "a shade is four bytes");

// D65 reference white of the L*a*b* conversions (X and Z on the 0..1 scale).
constexpr double kWhiteX = 0.95047;
constexpr double kWhiteZ = 1.08883;
// CIE threshold of the cube-root part of L*a*b*, and the linear part's slope
// and offset below it.
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 16.0 / 116.0;
// The darkest shades all use the lightness factor of shade 8.
constexpr int kDarkestShade = 8;

double linearFromSrgb(double c)
{
    const double v = c / 255.0;
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

// Colours outside the sRGB range arrive here as values below 0 or above 1. Negative ones take the
// linear branch, so pow does not see a negative base; the result is not clamped here.
double srgbFromLinear(double c)
{
    return (c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c) * 255.0;
}

// Both branches give about 0.2069 at the threshold, so the curve has no visible step there. For t
// = 0 the result is 16/116, which rgbToLab turns into lightness 0.
double labF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset;
}

double labFInverse(double f)
{
    // The threshold applies to the cube, the value labF started from: f = 0.2 gives 0.008, which
    // is below it, so the linear part is inverted.
    const double cube = f * f * f;
    return cube > kLabEpsilon ? cube : (f - kLabOffset) / kLabSlope;
}

// A component of labToRgb (0..255 scale) as a shade byte: clamped to 0..1
// after division by 255 (NaN gives 0), then rounded.
uint8_t shadeByte(double c)
{
    double v = c / 255.0;
    if (!(v > 0.0))
        v = 0.0;
    else if (v > 1.0)
        v = 1.0;
    return uint8_t(roundHalfAway(v * 255.0));
}

} // namespace

CColor::~CColor()
{
    if (shades_ != nullptr)
        freeMem(shades_);
}

// The table is reused by later builds. A new one is not initialised, so the caller has to fill all
// kShadeCount entries.
CColor::Shade* CColor::beginBuild()
{
    ++changeCount_;
    if (shades_ == nullptr)
        shades_ = static_cast<Shade*>(allocMemChecked(kShadeCount * sizeof(Shade)));
    return shades_;
}

void CColor::buildFromRGB(int r, int g, int b, double contrast, double opacity, double brightness)
{
    Shade* shades = beginBuild();
    opacity_ = opacity;
    // Contrast 0.5 gives exponent 1, lightness proportional to the shade index; contrast 0 gives
    // 4, much darker middle shades; contrast 1 gives 0, the same lightness throughout.
    const double exponent = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
    const double rgb[3] = {double(r), double(g), double(b)};
    double lab[3];
    rgbToLab(rgb, lab);
    const double lightness = lab[0] + brightness;
    for (int i = 0; i < kShadeCount; ++i) {
        const double k = std::pow(double(std::max(i, kDarkestShade)) / 255.0, exponent);
        // Only the lightness is scaled, brightness included; a and b stay, so dark shades can
        // leave the sRGB range and rely on the clamp in shadeByte.
        const double shadeLab[3] = {lightness * k, lab[1], lab[2]};
        double out[3];
        labToRgb(shadeLab, out);
        shades[i] = Shade{shadeByte(out[0]), shadeByte(out[1]), shadeByte(out[2]), 255};
    }
}

// Shade 0 is black and shade 255 the colour itself; r = 200 at shade 128 gives 100.39, stored as
// 100. The casts do not clamp, so the components must be within 0..255.
void CColor::buildLinear(int r, int g, int b)
{
    Shade* shades = beginBuild();
    opacity_ = 1.0;
    for (int i = 0; i < kShadeCount; ++i) {
        const double k = double(i) / 255.0;
        shades[i] = Shade{uint8_t(roundHalfAway(k * r)), uint8_t(roundHalfAway(k * g)), uint8_t(roundHalfAway(k * b)),
                          255};
    }
}

void CColor::buildUniform(const Shade& shade)
{
    Shade* shades = beginBuild();
    for (int i = 0; i < kShadeCount; ++i)
        shades[i] = shade;
}

void CColor::buildFromShades(const Shade* shades, double opacity)
{
    Shade* out = beginBuild();
    opacity_ = opacity;
    for (int i = 0; i < kShadeCount; ++i)
        out[i] = shades[i];
}

CError* CColor::read(CInputStream& in)
{
    double opacity = 0.0;
    if (CError* error = in.readF64(opacity))
        return CError::add(error, ZEL_HERE);
    uint8_t planes[3 * kShadeCount];
    // Both reads finish before a member is touched, so a failed read leaves the colour as it was.
    if (CError* error = in.read(planes, int32_t(sizeof planes)))
        return CError::add(error, ZEL_HERE);
    if (shades_ == nullptr)
        shades_ = static_cast<Shade*>(allocMemChecked(kShadeCount * sizeof(Shade)));
    opacity_ = opacity;
    for (int i = 0; i < kShadeCount; ++i)
        shades_[i] = Shade{planes[i], planes[kShadeCount + i], planes[2 * kShadeCount + i], 255};
    return nullptr;
}

CError* CColor::write(COutputStream& out) const
{
    uint8_t record[kRecordBytes];
    std::memcpy(record, &opacity_, sizeof opacity_);
    uint8_t* planes = record + sizeof opacity_;
    if (shades_ == nullptr) {
        // A colour without a table is written as black shades, which keeps the record length
        // fixed.
        std::memset(planes, 0, 3 * kShadeCount);
    } else {
        for (int i = 0; i < kShadeCount; ++i) {
            planes[i] = shades_[i].red;
            planes[kShadeCount + i] = shades_[i].green;
            planes[2 * kShadeCount + i] = shades_[i].blue;
        }
    }
    if (CError* error = out.write(record, int32_t(sizeof record)))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

void CColor::hueToRGB(double rgb[3], double hue)
{
    const double h = std::isnan(hue) ? 1.0 : std::clamp(hue, 0.0, 1.0);
    const double h6 = 6.0 * h;
    const double whole = std::floor(h6);
    // Hue 0.25 gives h6 = 1.5, so sector 1 with f = 0.5 and the colour (0.5, 1, 0). Hue 1 gives 6,
    // which the remainder wraps to sector 0, red again.
    const int sector = int(whole) % 6;
    const double f = h6 - whole;
    const double q = std::fabs(1.0 - f);
    const double sectors[6][3] = {{1, f, 0}, {q, 1, 0}, {0, 1, f}, {0, q, 1}, {f, 0, 1}, {1, 0, q}};
    for (int c = 0; c < 3; ++c)
        rgb[c] = sectors[sector][c];
}

void CColor::rgbToLab(const double rgb[3], double lab[3])
{
    const double r = linearFromSrgb(rgb[0]), g = linearFromSrgb(rgb[1]), b = linearFromSrgb(rgb[2]);
    const double x = 41.24 * r + 35.76 * g + 18.05 * b;
    const double y = 21.26 * r + 71.52 * g + 7.22 * b;
    const double z = 1.93 * r + 11.92 * g + 95.05 * b;
    // The sums above are on a 0..100 scale, hence the factor 100 on the white point; white gives y
    // = 100 and lightness 116 - 16 = 100.
    const double fx = labF(x / (100.0 * kWhiteX)), fy = labF(y / 100.0), fz = labF(z / (100.0 * kWhiteZ));
    lab[0] = 116.0 * fy - 16.0;
    lab[1] = 500.0 * (fx - fy);
    lab[2] = 200.0 * (fy - fz);
}

void CColor::labToRgb(const double lab[3], double rgb[3])
{
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0;
    const double fz = fy - lab[2] / 200.0;
    const double x = kWhiteX * labFInverse(fx), y = labFInverse(fy), z = kWhiteZ * labFInverse(fz);
    rgb[0] = srgbFromLinear(3.2406 * x - 1.5372 * y - 0.4986 * z);
    rgb[1] = srgbFromLinear(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    rgb[2] = srgbFromLinear(0.0557 * x - 0.2040 * y + 1.0570 * z);
}

} // namespace zel
