/*
 * Places a row of captions along an arc around a knob, one position for each entry of a value
 * list. A change in the list marks the captions dirty, and the next update creates, releases and
 * retitles them to match before placing them. An area update runs the same path but normally only
 * places them again. Placement works from the parent's rectangle and this view's own, so both must
 * be laid out for the captions to land correctly.
 */
#include "UI/Controls/CKnobLabels.h"

#include "Graphics/RoundHalfAway.h"
#include "UI/Controls/CCaption.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <numbers>

namespace zel {

CKnobLabels::~CKnobLabels()
{
    // Runs before any member is destroyed, so the target is let go while the rest of the object is
    // still whole.
    scaleList_.reset();
}

// Rounds to 1/128 first and then to a whole number, so tiny errors just below a half do not change
// the result: 2.499 becomes 320 / 128 = 2.5 and then 3.
double CKnobLabels::snapRound(double v)
{
    return double(roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0));
}

CError* CKnobLabels::init()
{
    if (CError* err = CPicture::init())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CObject* parent = getParent()) {
        // Fractions of the parent's size, not positions; circleCentre multiplies them by its width
        // and height.
        centreX_ = parent->getAttrDouble(CString("center-x"));
        centreY_ = parent->getAttrDouble(CString("center-y"));
    }
    labelRadius_ = getAttrDouble(CString("label-radius"));
    useSmallCircles_ = getAttrBool(CString("use-small-circles"));
    return nullptr;
}

CError* CKnobLabels::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    scaleList_.set(this, CString(kScaleListPath), CString(), nullptr, CString());
    scaleList_.required = true;
    scaleList_.listen(CString(CValueList::kValuesChangedEvent), CString(kScaleValuesChangeEvent));
    // Fills the captions once by hand, as the listener above only reports later changes.
    if (CError* err = onScaleValuesChange())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnobLabels::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CPicture::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CKnobLabels::draw(CTileContext& tile)
{
    // With small circles the picture is not painted, and syncLabels makes a caption only for every
    // third entry.
    if (!useSmallCircles_)
        CPicture::draw(tile);
}

CError* CKnobLabels::onScaleValuesChange()
{
    dirty_ = true;
    if (CError* err = updateLabels())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CKnobLabels::updateLabels()
{
    CValueList* list = scaleList_.resolve();
    // Returns before dirty_ is looked at, so an update that comes too early stays pending for a
    // later call.
    if (list == nullptr || getParent() == nullptr)
        return nullptr;
    if (dirty_) {
        dirty_ = false;
        if (CError* err = syncLabels(*list))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (!labels_.isEmpty())
        placeLabels(list->getCount());
    return nullptr;
}

CError* CKnobLabels::syncLabels(CValueList& list)
{
    const int32_t n = list.getCount();
    const CString tag = getAttrString(CString("label-tag"));
    for (int32_t i = labels_.count(); i < n; ++i) {
        CCaption* caption = nullptr;
        // Skipped entries are stored as null so that indexes still match the list and the arc.
        // With seven entries and small circles, captions exist at 0, 3 and 6.
        if (!useSmallCircles_ || i % 3 == 0)
            if (CError* err = createChild(&caption, tag, CString(kLabelName), /*mustExist=*/true, nullptr, nullptr))
                return CError::add(err, ZEL_HERE, getFullName());
        labels_.add(caption);
    }
    // Surplus captions are released before resize drops their pointers. Going from 5 entries to 3
    // releases indexes 4 and 3.
    for (int32_t i = labels_.count() - 1; i >= n; --i)
        if (CCaption* caption = labels_[i])
            caption->releaseBridged();
    if (labels_.count() > n)
        labels_.resize(n);
    // Kept captions are retitled too, since an entry's text can change while the count stays the
    // same.
    for (int32_t i = 0; i < labels_.count(); ++i)
        if (CCaption* caption = labels_[i])
            if (CError* err = caption->setAttribute(CString("title"), list.getShownItem(i)))
                return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CViewPoint CKnobLabels::circleCentre(const CViewRect& parent, const CViewRect& labels, double fx, double fy)
{
    return CViewPoint{snapRound(parent.width * fx + parent.x - labels.x),
                      snapRound(parent.height * fy + parent.y - labels.y)};
}

double CKnobLabels::arcPosition(int32_t i, int32_t m, int32_t itemCount)
{
    // Five labels sit at 0, 0.25, 0.5, 0.75 and 1. A single one goes to the middle, which also
    // avoids dividing by zero.
    return itemCount == 1 || m < 2 ? 0.5 : double(i) / double(m - 1);
}

CViewPoint CKnobLabels::labelTopLeft(const CViewPoint& centre, double radius, double t, double w, double h)
{
    // With y growing downward the caption's centre lies at centre - radius x
    // (cos a, sin a): t = 0 at the lower left, 0.5 straight above.
    const double a = 2.0 * std::numbers::pi * (kArcStartTurns + kArcTurns * t) - std::numbers::pi / 2.0;
    // Half the caption's size is added so that its centre, not its corner, lies on the arc.
    // Straight above, with radius 40 and a 20 by 10 caption, the corner is 10 left of and 45 above
    // the centre.
    return CViewPoint{centre.x - snapRound(std::cos(a) * radius + w / 2.0),
                      centre.y - snapRound(std::sin(a) * radius + h / 2.0)};
}

void CKnobLabels::placeLabels(int32_t itemCount)
{
    auto* parent = dynamic_cast<CView*>(getParent());
    if (parent == nullptr)
        return;
    const CViewPoint centre = circleCentre(parent->getPlacedRect(), getPlacedRect(), centreX_, centreY_);
    const double radius = labelRadius_ * getPixelScale();
    // Counts the null entries as well, so small circles keep the same spacing as a full row.
    const int32_t m = labels_.count();
    for (int32_t i = 0; i < m; ++i) {
        CCaption* caption = labels_[i];
        if (caption == nullptr || caption->getArea() == nullptr)
            continue;
        double w = 0.0, h = 0.0;
        caption->measureText(w, h, /*thousandths=*/true);
        const CViewPoint at = labelTopLeft(centre, radius, arcPosition(i, m, itemCount), w, h);
        caption->getArea()->setOuterBorderLeft(at.x);
        caption->getArea()->setOuterBorderTop(at.y);
    }
}

} // namespace zel
