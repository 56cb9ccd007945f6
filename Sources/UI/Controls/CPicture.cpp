/*
 * Draws one image inside the view. init reads the attributes and reserves a slot when the image is
 * cropped; each area update then works out the slot's rectangle and the image position, which draw
 * combines with the layers built by prepareLayers. A request for the content size goes through
 * updateCompactSize, which a subclass can override.
 */
#include "UI/Controls/CPicture.h"

#include "UI/Controls/ImageCompactSize.h"
#include "UI/Views/CViewArea.h"

namespace zel {

namespace {

int32_t alignmentOf(const CString& text, const char* endWord)
{
    if (text == endWord)
        return CView::kAlignEnd;
    if (text == "center")
        return CView::kAlignCenter;
    return CView::kAlignStart;
}

} // namespace

CError* CPicture::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    alignH_ = alignmentOf(getAttrString(CString("pic-alignment-h")), "right");
    alignV_ = alignmentOf(getAttrString(CString("pic-alignment-v")), "bottom");
    alignTarget_.set(this, CString(), CString(), nullptr, CString("pic-alignment-target"));
    insets_ = CBorder{};
    const CString& crop = getAttrString(CString("crop"));
    // Only the exact text "0" switches cropping off; with any other text the view takes a slot of
    // its own.
    crop_ = crop != kNoCrop;
    tilingX_ = getAttrBool(CString("is-tiling-x"));
    tilingY_ = getAttrBool(CString("is-tiling-y"));
    if (crop_) {
        insets_ = parseBorder(crop, CBorderOptions{/*round=*/false, /*scale=*/true});
        slot_ = addSlot();
    }
    return nullptr;
}

CError* CPicture::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    // Set before the alignment below, which is given this slot. A 100 by 60 frame with insets of
    // 10 left and right and 5 top and bottom gives the rectangle 10, 5, 80, 50.
    if (crop_)
        setSlotRect(slot_, insets_.left, insets_.top, frame.width - insets_.left - insets_.right,
                    frame.height - insets_.top - insets_.bottom);
    CView* target = alignTarget_.resolve();
    CView* aligner = target != nullptr ? target : this;
    aligner->getAlignedImageCoords(0, /*useRange=*/true, alignH_, alignV_, slot_, imageX_, imageY_);
    return nullptr;
}

CError* CPicture::measureContent()
{
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CPicture::prepareLayers(CTileContext&)
{
    prepareImageLayers(layers_, 0, /*useRange=*/true, 0, nullptr, 1.0);
    return true;
}

void CPicture::draw(CTileContext& tile)
{
    drawLayers(tile, layers_, imageX_, imageY_, slot_, CTiling{tilingX_, tilingY_});
}

CError* CPicture::updateCompactSize()
{
    if (CError* err = setImageCompactSize(*this, 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
