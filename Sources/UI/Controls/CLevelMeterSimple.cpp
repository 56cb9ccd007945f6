/*
 * Shows channel levels as columns of lamps, one row per threshold, with a label for each row.
 * Initialisation parses the thresholds, from which labels, colour slots and lamp rows are all
 * sized, and measuring then sets the origin and steps. A listener's notification copies its dB
 * values into the shown arrays and asks for a redraw if some lamp's brightness changed. Preparing
 * turns brightness into a list of positioned image layers, and drawing replays that list, so it
 * depends on the preparation before it.
 */
#include "UI/Controls/CLevelMeterSimple.h"

#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

constexpr double kSameTolerance = 2.2204461e-16;

bool sameValue(double a, double b)
{
    // The tolerance scales with the operands, and the <= lets two zeros compare equal.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kSameTolerance;
}

// Colour-slot names by slot number (slot 2 is left alone).
struct CSlotName {
    int32_t slot;
    const char* name;
};
constexpr CSlotName kSlotNames[] = {
    {0, "/Action"}, {1, "PeakRed"}, {3, "Zone1"}, {4, "Zone2"}, {5, "Zone2"}, {6, "Zone3"},
};
constexpr int32_t kBackSlot = 0;

// The halo array's entry of lamp slot 1, 3 or 5.
int32_t haloIndexOf(int32_t lampSlot)
{
    // Slots other than 1 and 3 all land on entry 2.
    return lampSlot == 1 ? 0 : lampSlot == 3 ? 1 : 2;
}

} // namespace

CLevelMeterSimple::CLevelMeterSimple() = default;

CLevelMeterSimple::~CLevelMeterSimple() = default;

CError* CLevelMeterSimple::init()
{
    if (CError* err = CLevelMeterBase::init())
        return CError::add(err, ZEL_HERE, getFullName());
    gainReduction_ = getAttrBool(CString("is-gain-reduction"));
    stepX_ = stepY_ = 0.0;
    std::fill(std::begin(shownLevel_), std::end(shownLevel_), kFloorDb);
    std::fill(std::begin(shownPeak_), std::end(shownPeak_), kFloorDb);
    CStringArray pieces;
    // Empty pieces are kept and unreadable ones become 0.0, so each piece yields a row.
    // brightness() interpolates between neighbours and expects a descending text: "0;-6;-12" is
    // stored as is, while gain reduction stores it negated as 0, 6, 12.
    getAttrString(CString("thresholds")).split(';', pieces, /*skipEmpty=*/false, /*clear=*/true);
    thresholds_.clear();
    for (const CString& piece : pieces) {
        bool ok = false;
        double value = piece.toDouble(&ok);
        value = ok ? value : 0.0;
        thresholds_.push_back(gainReduction_ ? -value : value);
    }
    if (CError* err = makeLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    // A lamp red of 0 or more gives a fraction of at least 0.5, so these zeros match no real
    // colour and make haloColor() build afresh.
    for (auto& fractions : haloBuiltFrom_)
        std::fill(std::begin(fractions), std::end(fractions), 0.0);
    if (CViewColors* colors = getColors()) {
        for (const CSlotName& slot : kSlotNames)
            colors->setSlotColorName(slot.slot, CString(slot.name));
    }
    fillZones();
    return nullptr;
}

CError* CLevelMeterSimple::makeLabels()
{
    labels_.clear();
    const CString tag = getAttrString(CString("label-tag"));
    const int32_t n = int32_t(thresholds_.size());
    for (int32_t k = 0; k < n; ++k) {
        // A plain row is titled with the threshold above it, the level at which its lamp is fully
        // lit: 0, -6, -12 give "OL", "0", "-6". Gain reduction undoes the negation and shows the
        // row's own threshold.
        CString title;
        if (gainReduction_)
            title = CString::fromInt(roundToInt32(-thresholds_[size_t(k)]));
        else if (k == 0)
            title = CString("OL");
        else
            title = CString::fromInt(roundToInt32(thresholds_[size_t(k - 1)]));
        CAttrMap attrs;
        attrs.get("title").setText(title);
        CView* label = nullptr;
        if (CError* err = createChild(&label, tag, CString("label"), false, &attrs, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
        labels_.push_back(label);
    }
    return nullptr;
}

void CLevelMeterSimple::fillZones()
{
    // With four rows the lamp slots become 1, 5, 3, 3 from the top, or 3, 3, 5, 1 for gain
    // reduction, where the strongest reading is at the bottom. The range checks cover lists of no
    // or one threshold.
    const int32_t n = int32_t(thresholds_.size());
    lampSlot_.assign(size_t(n), 3);
    haloSlot_.assign(size_t(n), 4);
    const int32_t top = gainReduction_ ? n - 1 : 0;
    const int32_t second = gainReduction_ ? n - 2 : 1;
    if (second >= 0 && second < n) {
        lampSlot_[size_t(second)] = 5;
        haloSlot_[size_t(second)] = 6;
    }
    if (top >= 0 && top < n) {
        lampSlot_[size_t(top)] = 1;
        haloSlot_[size_t(top)] = 2;
    }
}

CError* CLevelMeterSimple::initChilds()
{
    if (CError* err = CLevelMeterBase::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = measureContent())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLevelMeterSimple::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CLevelMeterBase::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    // Steps, origin and label borders depend on the pixel scale and the area's frame, so they are
    // worked out again after the base class has taken the update.
    if (CError* err = measureContent())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLevelMeterSimple::measureContent()
{
    // Image sizes and steps are in scaled pixels while view attributes are not, hence the
    // divisions by s below; s must not be 0.
    const double s = getPixelScale();
    double w = 0.0, h = 0.0;
    const CImageRange back = getImageSetRange(CString("Back"));
    getImageSize(back.first, /*useRange=*/false, /*withPixelScale=*/true, w, h);
    const double labelWidth = getAttrDouble(CString("label-width")) * s;
    // The gap between two lamp columns is one label width, which leaves the labels room between
    // them.
    stepX_ = w + labelWidth;
    stepY_ = getAttrDouble(CString("lamp-distance-y")) * h;
    CViewArea* area = getArea();
    const CViewRect frame = area != nullptr ? area->getFrameRect() : CViewRect{};
    const double spreadLeft = area != nullptr ? area->getSpreadLeft() : 0.0;
    const double spreadRight = area != nullptr ? area->getSpreadRight() : 0.0;
    const double spreadTop = area != nullptr ? area->getSpreadTop() : 0.0;
    originX_ = frame.x + spreadLeft;
    // Centres the image in its row: with h = 20 and a lamp distance of 1.5, stepY_ is 30 and the
    // lamp starts 5 pixels down.
    originY_ = frame.y + spreadTop + (stepY_ - h) * 0.5;
    const int32_t n = int32_t(thresholds_.size());
    if (CError* err = setAttributeDouble(CString("compact-width"), (2 * w + labelWidth) / s))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeDouble(CString("compact-height"), stepY_ * n / s))
        return CError::add(err, ZEL_HERE, getFullName());
    for (size_t k = 0; k < labels_.size(); ++k) {
        CView* label = labels_[k];
        char border[48];
        // Moves label k down to lamp row k: k = 2, stepY_ = 30 and s = 2 give "T30.0000".
        std::snprintf(border, sizeof border, "T%.4f", std::round(double(k) * stepY_ / s * 10000.0) / 10000.0);
        CError* err = label->setAttribute(CString("outer-border"), CString(border));
        if (err == nullptr)
            err = label->setAttributeDouble(CString("height"), stepY_ / s);
        if (err == nullptr)
            err = label->setAttributeDouble(CString("width"), (frame.width - spreadLeft - spreadRight) / s);
        // A label that refuses an attribute is logged and the loop goes on, so the other labels
        // still get their places.
        if (err != nullptr)
            CError::logAndRelease(err);
    }
    return nullptr;
}

void CLevelMeterSimple::onChannelLevelsChanged(int32_t listener, int32_t channel, double)
{
    // Works on copies because takePicture() reads the shown arrays, which must hold the old values
    // until the first picture is taken. Columns not named by the notification keep their values.
    double level[kColumns];
    double peak[kColumns];
    std::copy(std::begin(shownLevel_), std::end(shownLevel_), level);
    std::copy(std::begin(shownPeak_), std::end(shownPeak_), peak);
    if (channel < 0) {
        std::fill(std::begin(level), std::end(level), kFloorDb);
        std::fill(std::begin(peak), std::end(peak), kFloorDb);
    } else if (channel < kColumns) {
        const CLevelMeterListener* source =
            listener >= 0 && listener < listeners_.count() ? listeners_[listener] : nullptr;
        double l = kFloorDb, p = kFloorDb;
        // An inactive channel makes the read fail; level and peak then both fall to the floor, so
        // a column never mixes a fresh value with a missing one.
        if (source == nullptr || !source->getChannelValue(channel, false, l) ||
            !source->getChannelValue(channel, true, p)) {
            l = p = kFloorDb;
        }
        level[channel] = l;
        peak[channel] = p;
    } else {
        return; // channels 2 and up are not shown
    }
    // Only a new picture is drawn: a level that keeps sinking below the
    // lowest lamp (silence, as the meter's release decays on) is none.
    takePicture(pictureBefore_);
    for (int32_t c = 0; c < kColumns; ++c) {
        shownLevel_[c] = level[c];
        shownPeak_[c] = peak[c];
    }
    takePicture(pictureAfter_);
    if (pictureAfter_ != pictureBefore_)
        invalidate();
}

void CLevelMeterSimple::takePicture(std::vector<double>& lamps) const
{
    lamps.clear();
    const int32_t n = int32_t(thresholds_.size());
    for (int32_t column = 0; column < kColumns; ++column)
        for (int32_t row = 0; row < n; ++row)
            lamps.push_back(brightness(column, row));
}

double CLevelMeterSimple::brightness(int32_t column, int32_t row) const
{
    const auto t = [this](int32_t k) { return thresholds_[size_t(k)]; };
    if (!gainReduction_) {
        // The top lamp follows the peak and is either on or off; the rows below follow the level
        // and can be partly lit.
        if (row == 0)
            return shownPeak_[column] > t(0) ? 1.0 : 0.0;
        const double v = shownLevel_[column];
        if (v > t(row - 1))
            return 1.0;
        // Equal neighbours would divide by zero below.
        if (t(row - 1) == t(row))
            return 0.0;
        // With thresholds 0, -6, -12 a level of -8 dB gives row 2 a brightness of (-8 + 12) / 6,
        // about 0.67, and row 1 clamps to 0.
        return std::clamp((v - t(row)) / (t(row - 1) - t(row)), 0.0, 1.0);
    }
    // The first gain-reduction lamp is always lit, which also keeps t(row - 1) valid below.
    if (row == 0)
        return 1.0;
    // An inactive channel counts as no reduction. Negating its floor of -300 dB instead would give
    // 300 and light the whole column.
    double v = 0.0;
    double unused = 0.0;
    if (!listeners_.isEmpty() && listeners_[0]->getChannelValue(column, false, unused))
        v = -shownLevel_[column];
    if (v >= t(row))
        return 1.0;
    if (t(row) == t(row - 1))
        return 0.0;
    // Thresholds ascend here: with 0, 6, 12 a level of -9 dB becomes v = 9, so row 1 is full and
    // row 2 is at 0.5.
    return std::clamp((v - t(row - 1)) / (t(row) - t(row - 1)), 0.0, 1.0);
}

void CLevelMeterSimple::haloFractions(const CColor* lamp, double fractions[3])
{
    const CColor::Shade* shades = lamp->shades();
    if (shades == nullptr) {
        // The same fractions that a full shade of 255, 255, 255 gives below, since 8/17 + 1/2 =
        // 33/34.
        fractions[0] = 1.0;
        fractions[1] = 33.0 / 34.0;
        fractions[2] = 0.5;
        return;
    }
    const CColor::Shade& full = shades[255];
    fractions[0] = std::min(1.0, 0.5 + full.red / 510.0);
    fractions[1] = std::min(1.0, 8.0 / 17.0 + full.green / 510.0);
    fractions[2] = std::min(1.0, full.blue / 510.0);
}

const CColor* CLevelMeterSimple::haloColor(int32_t lampSlot)
{
    const int32_t i = haloIndexOf(lampSlot);
    const CColor* lamp = getSlotColor(lampSlot);
    // Without a lamp colour there is nothing to derive from, so the entry is returned as it
    // stands, possibly not built yet.
    if (lamp == nullptr)
        return &halo_[i];
    double fractions[3];
    haloFractions(lamp, fractions);
    double* built = haloBuiltFrom_[i];
    // Rebuilds the shade table just when the lamp colour has changed, as this runs for every
    // bright lamp in each preparation. The returned pointer refers to a member that a later
    // rebuild overwrites.
    if (halo_[i].shades() != nullptr && sameValue(fractions[0], built[0]) && sameValue(fractions[1], built[1]) &&
        sameValue(fractions[2], built[2]))
        return &halo_[i];
    std::copy(fractions, fractions + 3, built);
    halo_[i].buildLinear(roundToInt32(255.0 * fractions[0]), roundToInt32(255.0 * fractions[1]),
                         roundToInt32(255.0 * fractions[2]));
    return &halo_[i];
}

void CLevelMeterSimple::addLayer(int32_t image, const CColor* color, double opacity, int32_t x, int32_t y)
{
    if (getImageSet() == nullptr || image < 0)
        return;
    // Entries are reused between preparations and the vector does not shrink; lampLayerCount_
    // tells how many are valid.
    if (size_t(lampLayerCount_) == lampLayers_.size())
        lampLayers_.emplace_back();
    CLampLayer& entry = lampLayers_[size_t(lampLayerCount_)];
    prepareImageLayers(entry.list, image, /*useRange=*/false, 0, color, opacity);
    // Leaving before the count goes up lets the next call reuse this entry.
    if (entry.list.layers.isEmpty())
        return;
    entry.x = x;
    entry.y = y;
    ++lampLayerCount_;
}

bool CLevelMeterSimple::prepareLayers(CTileContext&)
{
    lampLayerCount_ = 0;
    const int32_t back = getImageSetRange(CString("Back")).first;
    const int32_t lamp = getImageSetRange(CString("Lamp")).first;
    const int32_t halo = getImageSetRange(CString("Halo")).first;
    const CColor* backColor = getSlotColor(kBackSlot);
    const int32_t n = int32_t(thresholds_.size());
    for (int32_t column = 0; column < kColumns; ++column) {
        for (int32_t row = 0; row < n; ++row) {
            const double b = brightness(column, row);
            // Rounding each position from the unrounded origin and step keeps errors from adding
            // up along the rows.
            const int32_t x = roundToInt32(originX_ + column * stepX_);
            const int32_t y = roundToInt32(originY_ + row * stepY_);
            addLayer(back, backColor, 1.0, x, y);
            // A dark lamp still has its background, added above.
            if (b == 0.0)
                continue;
            const int32_t slot = lampSlot_[size_t(row)];
            // The lamp fades in over the lower half of the range and the halo over the upper: 0.25
            // draws the lamp at opacity 0.5, 0.75 draws it fully over a halo at 0.5. The halo is
            // added first because layers are drawn in list order.
            if (b < 0.5) {
                addLayer(lamp, getSlotColor(slot), 2 * b, x, y);
            } else {
                addLayer(halo, haloColor(slot), 2 * b - 1, x, y);
                addLayer(lamp, getSlotColor(slot), 1.0, x, y);
            }
        }
    }
    return true;
}

void CLevelMeterSimple::draw(CTileContext& tile)
{
    // Runs to the count, not the vector's size, since entries past it are left from an earlier,
    // longer list.
    for (int32_t i = 0; i < lampLayerCount_; ++i) {
        const CLampLayer& entry = lampLayers_[size_t(i)];
        drawLayers(tile, entry.list, entry.x, entry.y, 1, CTiling{});
    }
}

} // namespace zel
