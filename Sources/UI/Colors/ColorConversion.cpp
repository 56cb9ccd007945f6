/*
 * Converts tones between text and number, and RGB components to hue, saturation and value. The
 * functions share no changing state.
 */
#include "UI/Colors/ColorConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// The tolerance of the hue's comparisons, slightly above the double
// precision epsilon.
constexpr double kHsvEpsilon = 2.2204461e-16;

constexpr uint32_t kNoTone = 0xFFFFFFFFu;

bool nearlyEqual(double a, double b)
{
    // The tolerance grows with the operands, so two zeros still compare equal.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kHsvEpsilon;
}

} // namespace

uint32_t parseHexColorText(const CString& text)
{
    CString marked("$");
    marked.append(text);
    bool ok = false;
    const int32_t value = marked.toInt(0, &ok);
    return ok ? uint32_t(value) : kNoTone;
}

CString colorToHexText(uint32_t tone)
{
    if (tone == kNoTone)
        return CString();
    // Six digits and the terminating zero fit; the masks drop the tone's top byte.
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", unsigned((tone >> 16) & 0xFF), unsigned((tone >> 8) & 0xFF),
                  unsigned(tone & 0xFF));
    return CString(text);
}

void rgbToHsv(const double rgb[3], double hsv[3])
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    hsv[2] = max;
    // Greys leave here, which keeps black from dividing by a max of 0 and every grey from dividing
    // by a d of 0.
    if (std::fabs(d) * kHsvEpsilon >= std::fabs(d)) {
        hsv[0] = 0.0;
        hsv[1] = 0.0;
        return;
    }
    hsv[1] = d / max;
    // For (1, 0.5, 0), d is 1, dG 0.583 and dB 0.667, so the hue is 0.083, or 30 degrees.
    const double dR = ((max - r) / 6.0 + d / 2.0) / d;
    const double dG = ((max - g) / 6.0 + d / 2.0) / d;
    const double dB = ((max - b) / 6.0 + d / 2.0) / d;
    double h = 0.0;
    if (nearlyEqual(r, max))
        h = dB - dG;
    else if (nearlyEqual(g, max))
        h = 1.0 / 3.0 + dR - dB;
    else if (nearlyEqual(b, max))
        h = 2.0 / 3.0 + dG - dR;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.083, wrapped to 0.917.
    if (h < 0.0)
        h += 1.0;
    if (h > 1.0)
        h -= 1.0;
    hsv[0] = h;
}

} // namespace zel
