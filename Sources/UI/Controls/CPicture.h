#pragma once
// Main thread only.
//
// One image of the view's image set (tag "ui:picture"): the first image of
// the range in effect, aligned inside the view or as the view named by
// "pic-alignment-target" aligns its own image, optionally cropped by the
// insets of "crop" and tiled along "is-tiling-x" / "is-tiling-y". Its compact
// size is the image's size at scale 1. The attributes are read once, in
// init; the crop insets keep the scale of that moment.
//
//   <ui:picture image-set="shared::is.panel" image-set-range="Texture" crop="0"
//               is-tiling-x="true" is-tiling-y="true"/>

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CPicture : public CView {
public:
    static constexpr char kTag[] = "ui:picture";
    // "crop" with this value draws into the whole drawing context.
    static constexpr char kNoCrop[] = "0";

    CPicture() = default;
    ~CPicture() override = default;

    static CObject* create() { return new CPicture(); }
    static void bindClass(CClassInfo& info) { CView::bindClass(info); }

    CError* init() override;
    // Places the crop slot and the image.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // The layout asks for the content size: the compact size.
    CError* measureContent() override;
    // Prepares the image's layers; always true.
    bool prepareLayers(CTileContext& tile) override;
    void draw(CTileContext& tile) override;

    // --- virtual operations after those of CView
    // "compact-width" / "compact-height": the image's size at scale 1.
    virtual CError* updateCompactSize();

    // --- state for subclasses and tests
    int32_t getDrawSlot() const { return slot_; }
    bool isCropped() const { return crop_; }
    const CBorder& getCropInsets() const { return insets_; }
    void getImagePos(int32_t& x, int32_t& y) const
    {
        x = imageX_;
        y = imageY_;
    }
    const CLayerList& getLayers() const { return layers_; }

protected:
    CTarget<CView*> alignTarget_;
    CLayerList layers_;
    CBorder insets_;
    int32_t imageX_ = 0;
    int32_t imageY_ = 0;
    int32_t alignH_ = kAlignStart;
    int32_t alignV_ = kAlignStart;
    // Slot 1 (the whole drawing context) without crop.
    int32_t slot_ = 1;
    bool crop_ = false;
    bool tilingX_ = false;
    bool tilingY_ = false;
};

} // namespace zel
