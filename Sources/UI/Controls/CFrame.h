#pragma once
// Main thread only.
//
// The framed panel of the editor (tags "ui:frame-base" and "ui:shadow"): a
// rectangle drawn from nine pieces of the view's image set (four corners,
// four edges, an optional centre texture), an optional flat centre fill in
// the colour of the bottom-right corner, and a gap in the top edge for the
// caption named by "path-caption". Without "has-borders" and
// "has-corners-only" the frame is a flat fill of that colour over the whole
// view. Panels, window bodies, title bars, button bodies and drop shadows
// are frames; buttons, the window drag and the multi-change display derive
// from it.
//
// Images of the range in effect:   6 3 7    top-left, top edge, top-right
//                                  1 8 2    left edge, texture, right edge
//                                  4 0 5    bottom-left, bottom edge, bottom-right
//
// The attributes are read once, in init: later changes have no effect.

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <array>
#include <cstdint>

namespace zel {

class CColor;

class CFrame : public CView {
public:
    static constexpr char kTag[] = "ui:frame-base";
    static constexpr char kShadowTag[] = "ui:shadow";
    static constexpr char kCaptionChangedEvent[] = "caption-changed";

    // The grid of pieces: three rows by four columns, the fourth column (the
    // top edge's second segment, right of a caption) with a top cell only.
    enum class Column : int32_t { kLeft = 0, kCentre, kRight, kTitleSegment };
    enum class Row : int32_t { kTop = 0, kMiddle, kBottom };
    static constexpr int32_t kColumnCount = 4;
    static constexpr int32_t kRowCount = 3;
    static constexpr int32_t kCellCount = kColumnCount * kRowCount;
    static constexpr int32_t cellIndex(Column column, Row row) { return int32_t(column) * kRowCount + int32_t(row); }
    // Space kept left and right of a caption in the top edge, unscaled.
    static constexpr double kCaptionMargin = 5.0;

    CFrame();
    ~CFrame() override = default;

    static CObject* create() { return new CFrame(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT(info, CFrame, kCaptionChangedEvent, onCaptionChanged);
    }

    CError* init() override;
    // Marks the layout stale.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // Lays the pieces out when stale and prepares their layers; true when the
    // frame may draw something.
    bool prepareLayers(CTileContext& tile) override;
    void draw(CTileContext& tile) override;
    // 1.0 when the last preparation found an opaque fill, else 0.0.
    virtual double getOpaqueLevel() const;
    // What the cell rendering asks before it lets the frame's opaque
    // rectangle hide the views below it.
    double getOpaqueness() const override { return getOpaqueLevel(); }

    // --- virtual operations after those of CView, in this order
    // "caption-changed": the layout is laid anew at the next preparation.
    virtual CError* onCaptionChanged();
    virtual void layoutSlots();
    virtual void alignSlotImages();

    // --- state for subclasses and tests
    bool isLayoutValid() const { return layoutValid_; }
    bool isLayoutStale() const { return layoutStale_; }
    // A cell's rectangle relative to the view, as last laid out (empty when
    // the cell gets no area).
    const CViewRect& getCellRect(int32_t cell) const { return cells_[cell].rect; }
    int32_t getCellSlot(int32_t cell) const { return cells_[cell].slot; }
    const CLayerList& getCellLayers(int32_t cell) const { return cells_[cell].layers; }
    void getCellImagePos(int32_t cell, int32_t& x, int32_t& y) const
    {
        x = cells_[cell].x;
        y = cells_[cell].y;
    }
    const CColor* getFillColor() const { return fillColor_; }

protected:
    struct CCell {
        CLayerList layers;
        CViewRect rect;
        int32_t slot = -1;
        int32_t x = 0;
        int32_t y = 0;
    };
    // Whether the cell is drawn and aligned under the current flags.
    bool isCellUsed(int32_t cell) const;
    bool hasPieces() const { return hasBorders_ || hasCornersOnly_; }

    CTarget<CView*> caption_;
    std::array<CCell, kCellCount> cells_;
    const CColor* fillColor_ = nullptr;
    uint32_t fillShade_ = 0;
    bool hasBorders_ = true;
    bool hasCenter_ = true;
    bool hasCornersOnly_ = false;
    bool isFixedFrame_ = false;
    bool layoutValid_ = false;
    bool isIgnoreColorOpacity_ = false;
    bool isTexturedBackground_ = false;
    bool layoutStale_ = true;
    bool opaque_ = false;
    int32_t texturedBackgroundOffsetX_ = 0;
};

} // namespace zel
