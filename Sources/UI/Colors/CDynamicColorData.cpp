/*
 * Derives the colours of one palette record from its tones and adjustments, and moves the record
 * to and from a binary stream. New values arrive through `setValues`, which compares them with the
 * stored ones and runs `deriveColors` only on a difference; `read` instead restores finished
 * colours together with the values they were derived from, so a later `setValues` with equal
 * values costs nothing. The record owns its gradient colours and the optional hover colour through
 * raw pointers, so each path that shortens or refills the list also deletes.
 */
#include "UI/Colors/CDynamicColorData.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Graphics/CColor.h"
#include "Graphics/RoundHalfAway.h"

#include <cmath>

namespace zel {

namespace {

// The tolerance grows with the magnitudes: around 1.0 it is about 4.4e-16, so the neighbouring
// double 2.2e-16 away counts as the same. Zero matches only zero, because the tolerance against a
// tiny value is far smaller than that value. A NaN on either side compares as different.
bool sameDouble(double stored, double value)
{
    return std::fabs(stored - value) <= (std::fabs(value) + std::fabs(stored)) * CDynamicColorData::kChangeEpsilon;
}

struct Channels {
    double c[3];
};

// Splits 0x00RRGGBB into red, green and blue; 0xFF8000 gives 255, 128, 0. The top byte is ignored.
Channels channelsOf(uint32_t tone)
{
    return Channels{{double((tone >> 16) & 0xFF), double((tone >> 8) & 0xFF), double(tone & 0xFF)}};
}

// The channels at t (0..1) of the run from `from` to `to`.
Channels between(const Channels& from, const Channels& to, double t)
{
    Channels out;
    for (int k = 0; k < 3; ++k)
        out.c[k] = from.c[k] + (to.c[k] - from.c[k]) * t;
    return out;
}

// Rounding happens only here, after the interpolation in doubles: a quarter of the way from 0 to
// 255 is 63.75 and is passed on as 64.
void build(CColor* color, const Channels& rgb, double contrast, double opacity, double brightness)
{
    color->buildFromRGB(roundHalfAway(rgb.c[0]), roundHalfAway(rgb.c[1]), roundHalfAway(rgb.c[2]), contrast, opacity,
                        brightness);
}

} // namespace

CDynamicColorData::CDynamicColorData(int32_t gradientSize, bool hoverable)
{
    // A negative size counts as an empty gradient.
    const int32_t n = gradientSize > 0 ? gradientSize : 0;
    colors_.reserve(n);
    for (int32_t i = 0; i < n; ++i)
        colors_.add(new CColor());
    if (hoverable)
        hoverColor_ = new CColor();
}

CDynamicColorData::~CDynamicColorData()
{
    truncateColors(0);
    delete hoverColor_;
}

// `from` must lie between 0 and the current count. The pointers past it dangle after the loop
// until the resize drops them.
void CDynamicColorData::truncateColors(int32_t from)
{
    for (int32_t i = from; i < colors_.count(); ++i)
        delete colors_[i];
    colors_.resize(from);
}

bool CDynamicColorData::sameValues(uint32_t tone, uint32_t tone2, uint32_t tone3, double brightness, double contrast,
                                   double opacity, double hoverBrightness) const
{
    return sameDouble(brightness_, brightness) && sameDouble(contrast_, contrast) && sameDouble(opacity_, opacity) &&
        sameDouble(hoverBrightness_, hoverBrightness) && tone == tone_ && tone2 == tone2_ && tone3 == tone3_;
}

bool CDynamicColorData::setValues(uint32_t tone, uint32_t tone2, uint32_t tone3, double brightness, double contrast,
                                  double opacity, double hoverBrightness)
{
    if (sameValues(tone, tone2, tone3, brightness, contrast, opacity, hoverBrightness))
        return false;
    tone_ = tone;
    tone2_ = tone2;
    tone3_ = tone3;
    brightness_ = brightness;
    contrast_ = contrast;
    opacity_ = opacity;
    hoverBrightness_ = hoverBrightness;
    // The values have to be stored first, since `deriveColors` takes its input from the members.
    deriveColors();
    return true;
}

// Spreads the tones evenly over the gradient. Five colours sit at t = 0, 0.25, 0.5, 0.75 and 1;
// with a third tone the first two lie between tone and tone2, the middle one is exactly tone2 and
// the last one tone3. Two colours with three tones get tone and tone3, and tone2 does not show.
void CDynamicColorData::deriveColors()
{
    const Channels first = channelsOf(tone_);
    const int32_t n = colors_.count();
    if (n >= 2) {
        const Channels second = channelsOf(tone2_);
        const Channels third = channelsOf(tone3_);
        // The divisor is at least 1 here; a single colour takes the branch below, which needs no
        // step.
        const double step = 1.0 / double(n - 1);
        for (int32_t i = 0; i < n; ++i) {
            const double t = double(i) * step;
            Channels rgb;
            if (tone3_ == kNoTone)
                rgb = between(first, second, t);
            else if (t < 0.5)
                rgb = between(first, second, 2.0 * t);
            else
                rgb = between(second, third, 2.0 * (t - 0.5));
            build(colors_[i], rgb, contrast_, opacity_, brightness_);
        }
    } else if (n == 1) {
        build(colors_[0], first, contrast_, opacity_, brightness_);
    }
    // The hover colour always follows the first tone, also for a gradient.
    if (hoverColor_ != nullptr)
        build(hoverColor_, first, contrast_, opacity_, brightness_ + hoverBrightness_);
}

CError* CDynamicColorData::read(CInputStream& in)
{
    // The values are taken over only once the count has been checked.
    double values[4] = {};
    for (double& value : values)
        if (CError* error = in.readF64(value))
            return CError::add(error, ZEL_HERE);
    uint32_t tones[3] = {};
    for (uint32_t& tone : tones)
        if (CError* error = in.readU32(tone))
            return CError::add(error, ZEL_HERE);
    int32_t count = 0;
    if (CError* error = in.readI32(count))
        return CError::add(error, ZEL_HERE);
    // The colours and the hover flag must fit into what is left, before
    // the list is sized by a number from the data.
    const int64_t remaining = in.getRemaining();
    // The product is formed in 64 bits so that a huge count cannot wrap. Three colours need 3 *
    // 776 + 1 = 2329 bytes, the extra one being the hover flag. A negative `remaining` means the
    // length is unknown, and the fixed cap applies.
    const bool fits =
        remaining >= 0 ? int64_t(count) * CColor::kRecordBytes + 1 <= remaining : count <= kMaxUncheckedColorCount;
    // A negative count needs its own test, because its negative byte need would pass the
    // comparison above.
    if (count < 0 || !fits)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CDynamicColorData_read_BadCount Invalid color count %1 in a color record.",
                           CString::fromInt(count));
    // The stream order differs from the parameter order of `setValues`: hover brightness comes
    // before opacity.
    brightness_ = values[0];
    contrast_ = values[1];
    hoverBrightness_ = values[2];
    opacity_ = values[3];
    tone_ = tones[0];
    tone2_ = tones[1];
    tone3_ = tones[2];
    // Afterwards the list has exactly `count` slots. Added slots are null, which the delete in the
    // loop below accepts.
    if (count < colors_.count()) {
        truncateColors(count);
    } else {
        while (colors_.count() < count)
            colors_.add(nullptr);
    }
    for (int32_t i = 0; i < count; ++i) {
        delete colors_[i];
        // The new colour is in the list before it is read, so the record owns it even when the
        // read fails.
        colors_[i] = new CColor();
        if (CError* error = colors_[i]->read(in))
            return CError::add(error, ZEL_HERE);
    }
    uint8_t hasHover = 0;
    if (CError* error = in.readU8(hasHover))
        return CError::add(error, ZEL_HERE);
    delete hoverColor_;
    // Cleared before the flag is tested, so a record without hover colour does not keep a pointer
    // to the deleted one.
    hoverColor_ = nullptr;
    if (hasHover == 0)
        return nullptr;
    hoverColor_ = new CColor();
    if (CError* error = hoverColor_->read(in))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

// The fields must go out in exactly the order in which `read` takes them, as nothing in the stream
// names them.
CError* CDynamicColorData::write(COutputStream& out) const
{
    if (CError* error = out.writeF64(brightness_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeF64(contrast_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeF64(hoverBrightness_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeF64(opacity_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeU32(tone_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeU32(tone2_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeU32(tone3_))
        return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeU32(uint32_t(colors_.count())))
        return CError::add(error, ZEL_HERE);
    for (const CColor* color : colors_)
        if (CError* error = color->write(out))
            return CError::add(error, ZEL_HERE);
    if (CError* error = out.writeU8(hoverColor_ != nullptr ? 1 : 0))
        return CError::add(error, ZEL_HERE);
    if (hoverColor_ != nullptr)
        if (CError* error = hoverColor_->write(out))
            return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
