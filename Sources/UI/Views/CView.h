#pragma once
// Main thread only.
//
// The base of every visible object of the editor, the last level of the
// view chain CObject > CViewBasePlacement > CViewBaseState >
// CViewBaseCtlEvents > CViewBase > CView. It adds the link to the editor's
// shared window data (its clock), the window's tile grid (made and owned by
// a root view), the drawing slots, the colour record (own, or shared with
// the view named by "shared-color"), and the attribute and event handlers of
// drawing, images, windows and popups.
//
// Every view keeps the tile grid told of its placement: a new frame moves
// it between the cells, and detaching takes it and every view below it out
// of the cells, so no cell lists a view that is gone.
//
// A root view resolves the palette "ui.palette" for its tree, follows its
// "dynamic-palette-updated", and after its children are ready brings the
// layout up to date. Every view raises "view-ready" at the end of
// `initChilds`.

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Graphics/CPixelRect.h"
#include "UI/Views/CViewBase.h"
#include "UI/Views/CViewRect.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstdint>

namespace zel {

class CColor;
class CDynamicPalette;
class CSectorMap;
class CViewArea;
class CViewColors;
class CWindowRenderer;
class CWindowSharedData;
struct CHIDInfo;
struct CTileContext;
struct CViewSlot;
class CImage;
class CImageLayer;
class CImageSet;
class CImageSetObject;

class CView : public CViewBase {
public:
    // The prepared layers of one drawn part: its size in pixels and one
    // preparation record per image layer, drawn in order.
    struct CLayerList {
        int32_t width = 0;
        int32_t height = 0;
        CArray<CWindowSharedData::CBlitRecord*, 4> layers;
    };
    // The first and last image of a range; last -1 for none.
    struct CImageRange {
        int32_t first = 0;
        int32_t last = -1;
    };
    // Alignment codes of getAlignedImageCoords.
    static constexpr int32_t kAlignStart = -1;
    static constexpr int32_t kAlignCenter = 0;
    static constexpr int32_t kAlignEnd = 1;
    // How a drawn list repeats.
    struct CTiling {
        bool x = false;
        bool y = false;
    };

#if defined(ZEL_DEBUG) || defined(ZEL_SANITIZE)
    static constexpr bool kTrackLiveViews = true;
#else
    static constexpr bool kTrackLiveViews = false;
#endif
    static constexpr char kViewTag[] = "ui:view";
    static constexpr char kMultichangeDisplayItemTag[] = "ui:multichange-display-item";
    static constexpr char kPalettePath[] = "ui.palette";
    static constexpr char kPaletteUpdatedEvent[] = "dynamic-palette-updated";
    static constexpr char kViewReadyEvent[] = "view-ready";
    // Run on the window by its root view once the first layout is done.
    static constexpr char kContentReadyEvent[] = "content-ready";

    CView();
    ~CView() override;

    static CObject* create() { return new CView(); }

    // Placement, tile grid (root), shared window data, colour record, links,
    // palette (root), slots 0 and 1, colour state and slot-colour names.
    CError* init() override;
    // The template's children, then `measureContent`.
    CError* postInit() override;
    // States; a root view brings its layout up to date and tells its window
    // "content-ready"; then "view-ready".
    CError* initChilds() override;
    // Frees an own colour record and takes the view and the views below it
    // out of the window's tile grid, then leaves the parent.
    void detachFromParent() override;

    double getCurrentTime() override;
    void placeInSectorMap(const CViewRect& frame, CViewBasePlacement* view) override;
    CError* refreshHover() override;
    // A view with no wheel of its own passes the wheel to the nearest
    // scrollable view around it (itself included), whose bar scrolls it.
    CError* onMouseWheel(CAttrMap& args) override;

    // --- virtual operations after those of CViewBaseCtlEvents, in this order
    virtual CError* dumpTree(CObject* object, int32_t depth, CStringArray* extraLines);
    virtual CError* attrColor(CAttrValue& value);
    virtual CError* attrDebugArea(CAttrValue& value);
    virtual CError* attrImageSet(CAttrValue& value);
    virtual CError* attrImageSetRange(CAttrValue& value);
    virtual CError* attrIsGradientAnimated(CAttrValue& value);
    virtual CError* onCloseWindow();
    virtual CError* onDropFiles(CAttrMap& args);
    virtual CError* onDynamicPaletteUpdated();
    virtual CError* onGradientTimer();
    virtual CError* onMinimizeWindow();
    virtual CError* onPreCloseWindow(CAttrMap& args);
    virtual CError* onPopupClosed();
    virtual CError* onPopupCreated(CAttrMap& args);
    virtual CError* onPopupToggle(CAttrMap& args);
    virtual CError* onPopupResult(CAttrMap& args);
    virtual CError* onRequestViewAreaUpdates();
    // The new rectangles: drawing slots, the tile grid (the view moves to its
    // new frame), the window's bounds (root), "view-area-update" when they
    // changed and it was requested, automatic scroll ratios and the
    // scroller.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    virtual void draw(CTileContext& tile);
    virtual bool prepareLayers(CTileContext& tile);
    // How opaque the view is over its slot's opaque rectangle, 0 .. 1; a
    // view that fills it completely answers 1 and hides what lies below.
    virtual double getOpaqueness() const { return 0.0; }

    static void bindClass(CClassInfo& info);

    // Debug and sanitizer builds keep a record of the views that exist:
    // false for a view that was deleted. Release builds always say true.
    static bool isLive(const CView* view);

    // --- tree (valid after init)
    // Null for a root view.
    CView* getParentView() const { return parentView_; }
    CView* getRootView() const { return rootView_; }
    // The root view's tile grid, from any view of the tree; null before the
    // root's init.
    CSectorMap* findSectorMap() const;
    // In a root view after init: the window's tile grid; else null.
    CSectorMap* getSectorMap() const { return sectorMap_; }
    CWindowSharedData* getWindowSharedData() const { return windowSharedData_; }

    // --- colours and slots
    CViewColors* getColors() const { return colors_; }
    bool isColorsShared() const { return colorsShared_; }
    int32_t getSlotCount() const { return slots_.count(); }
    CViewSlot* getSlot(int32_t i) const { return slots_[i]; }
    // Appends a zeroed slot; every slot but slot 0 has slot 0 as its parent.
    int32_t addSlot();
    // Places slot i (2 and up; slots 0 and 1 follow the area) at a rectangle
    // in pixels relative to the view's frame, snapped to whole window pixels
    // and clipped to slot 0.
    void setSlotRect(int32_t i, double x, double y, double width, double height);
    // Slot i's rectangle inside the tile's clip rectangle, relative to the
    // tile origin; false when they do not meet.
    bool clipSlotToContext(int32_t i, const CTileContext& tile, CPixelRect& out) const;
    // Slot i's opaque rectangle relative to the tile origin, when it has one.
    bool getOpaqueRect(int32_t i, const CTileContext& tile, CPixelRect& out) const;
    // Fills slot i (slot 1: the tile's whole clip rectangle) with a shade of
    // the colour, the disabled colour while drawing disabled, at the view's
    // cumulative draw opacity.
    void fillSlot(CTileContext& tile, int32_t i, const CColor* color, uint32_t shadeIndex);
    // XORs the pixels of slot i inside the tile with 0xFF40FFFF; twice
    // restores them.
    void drawSlotHighlight(CTileContext& tile, int32_t i);
    // Colour i and slot colour i of the current colour state (see CViewColors).
    const CColor* getColor(int32_t i);
    const CColor* getSlotColor(int32_t i);
    int32_t selectColorState(const CString& state);
    // Selects the colour state of the look the view shows now (the target
    // look while morphing). The cell preparation calls it before
    // prepareLayers, so layers that take their colours when prepared are not
    // one paint behind a hover or state change.
    void selectShownLookColorState();
    // Written by the cell preparation: the last answer of prepareLayers
    // (false: nothing to draw in this paint).
    bool hasContent() const { return hasContent_; }
    void setHasContent(bool has) { hasContent_ = has; }
    // Written by the tile renderer: the view or an ancestor is disabled.
    bool isDrawDisabled() const { return drawDisabled_; }
    void setDrawDisabled(bool disabled) { drawDisabled_ = disabled; }
    bool isGradientAnimated() const { return isGradientAnimated_; }

    // --- images and layers (CViewImages.cpp, CViewRender.cpp)
    // Layers are prepared on the main thread (the paint's view preparation);
    // drawLayers and renderInto may run on render workers and write only the
    // tile's bitmaps and context.
    // The set of the "image-set" object, looked up at each use: a set still
    // decoding ahead is waited for by the view's first measure or drawing
    // that looks at it, not by the setting of the attribute in the tree's
    // build.
    CImageSet* getImageSet() const;
    // Window pixels per layout unit (1 before init).
    double getPixelScale() const;
    // The range the view draws: its look's range while it has one, else
    // "image-set-range".
    const CString& getRangeInEffect();
    // The range of that name (the one in effect for an empty name).
    CImageRange getImageSetRange(const CString& name);
    // The image at the offset (from the first image of the range in effect
    // with useRange); null outside the set and for images without layers.
    CImage* findImage(int32_t offset, bool useRange);
    // The colour of the image's first layer and the shade its frame fills
    // with; null and 0 without an image.
    const CColor* getImageColor(int32_t offset, bool useRange, uint32_t& shadeIndex);
    // The image's size from its first layer (window pixels with the pixel
    // scale, else layout units), truncated; 0, 0 without an image.
    void getImageSize(int32_t offset, bool useRange, bool withPixelScale, double& width, double& height);
    // The image's position aligned in slot i; unchanged without an image.
    void getAlignedImageCoords(int32_t offset, bool useRange, int32_t alignX, int32_t alignY, int32_t i, int32_t& x,
                               int32_t& y);
    // Queues the layers of the image for preparation into the list, tinted
    // by their slot colours (override: layer 0's colour).
    void prepareImageLayers(CLayerList& list, int32_t offset, bool useRange, uint8_t flags,
                            const CColor* overrideColor, double opacity);
    // Queues one layer into a record of the pool.
    void queueImageLayer(CWindowSharedData::CBlitRecord*& record, CImageLayer* layer, const CColor* color,
                         bool isText, uint8_t flags, double opacity);
    // Blits the list with its origin at (x, y) window pixels, clipped to
    // slot i (slot 1: the tile's clip), repeated along the tiled axes.
    void drawLayers(CTileContext& tile, const CLayerList& list, int32_t x, int32_t y, int32_t i,
                    CTiling tiling) const;
    // Renders the view into the tile: its look (or the two looks of a look
    // morph cross-faded), at its cumulative opacity, with the debug
    // highlight.
    void renderInto(CTileContext& tile);

    // --- window services (CViewWindow.cpp)
    // Without a window (no "window" on the root view, or not a window
    // renderer) the commands do nothing and report no error.
    // The renderer named by the root view's "window", or null.
    CWindowRenderer* getWindow() const;
    // The input state of the editor; null before init.
    CHIDInfo* getHIDInfo() const;
    // Counted hide or show of the system cursor.
    void setMouseCursorHidden(bool hidden);
    // 1.0 without an open native window.
    double getPointerMotionFactor() const;
    // The window's origin on the screen (points), re-read first; (0, 0)
    // without an open native window.
    CViewPoint getWindowOrigin() const;
    // The pointer in window pixels, or, relative, from the origin of the
    // view's clip (useClipRect) or frame rectangle. The result: relative,
    // whether the point lies inside that rectangle (0.01 pixel of slack);
    // else whether the pointer is inside the window. Without an open native
    // window (-1, -1) and false.
    bool getMousePos(CViewPoint& point, bool useClipRect, bool relative) const;
    // Moves the system pointer to a point relative to the view's frame, or
    // in window pixels (Abs). Errors of the window are logged and dropped.
    void moveMouseCursor(const CViewPoint& point);
    void moveMouseCursorAbs(const CViewPoint& point);
    // Raises "update-scroller" to the view's listeners.
    CError* updateScroller();
    // "mouse-wheel" with the same arguments on the child ".scroller-v.bar".
    CError* forwardMouseWheel(CAttrMap& args);
    // Answers a "pre-close-window" of the window closer named in the
    // arguments: "confirm-close-window" or "deny-close-window".
    CError* answerWindowCloser(CAttrMap& args, bool confirm);

    // --- popups (CViewPopups.cpp)
    // The view whose popupWindows map records the popups of this view's
    // popup chain: the root view of the chain's top-level window; null
    // without a window.
    CView* findOriginalOpener() const;
    // From a root view: following the openers' windows outwards, the root
    // view of the top-level window (the root itself outside any popup).
    static CView* findChainTop(CView* root);
    // Shows the first line of the error (released) in the error popup; false
    // when there was no error.
    bool showErrorMessage(CError* error, const CString& title, bool showCopyButton);
    // Opens the error popup ("win-error-message-tag") with the message; its
    // own failure is only logged. Without `takesKeys` (a notice the user did
    // not ask for) it shows without the keyboard until the user presses in
    // it.
    void showErrorPopup(const CString& message, const CString& title, bool showCopyButton, bool takesKeys = true);
    // The name of the local popup this view opened, or null.
    const CString* getLocalPopupName() const { return localPopupName_; }

    // --- flags
    bool isDebugArea() const { return debugArea_; }
    bool isAutoRatioX() const { return isAutoRatioX_; }
    bool isAutoRatioY() const { return isAutoRatioY_; }
    bool isWindowDraggable() const { return isWindowDraggable_; }
    bool isViewAreaUpdatesRequested() const { return viewAreaUpdatesRequested_; }

    // --- what the tile grid reads
    // The placed rectangle that the layout keeps in the view's area (window
    // pixels); empty before init.
    const CViewRect& getPlacedRect() const;
    // The frame the view last moved to in the tile grid.
    const CViewRect& getSectorRect() const { return sectorRect_; }
    // A view already placed in the tile grid is listed again under the new
    // index.
    void setZIndex(int32_t zIndex);
    const CString& getHint() const { return hint_; }
    // "hint": what the status line shows while the pointer is over the view
    // (or a view below it without a hint of its own).
    CError* attrHint(CAttrValue& value);
    // Window tag -> full name of the popup window opened under that tag; kept
    // in the root view of the top-level window of a popup chain.
    CTreeMap<CString, CString>& getPopupWindows() { return popupWindows_; }
    void setHint(const CString& hint) { hint_ = hint; }

private:
    void setLocalPopupName(const CString* name);
    // Closes the popup named by the local record or the window-tagged map;
    // `handled` tells whether the toggle ends there.
    CError* toggleLocalPopup(CAttrMap& args, CString& previous, bool& handled);
    CError* toggleTaggedPopup(const CString& tag, CAttrMap& args, CString& previous, bool& handled);
    // The creation arguments of a new popup below this view.
    void buildPopupArgs(CAttrMap& args, CWindowRenderer& window, CAttrMap& popupArgs) const;
    // Draws one look into the tile's current bitmap (none: no state record).
    void drawLook(CTileContext& tile, const CStateLook* look);
    // Draws the look into a scratch copy of the current bitmap and blends it
    // back at the weight.
    void blendLook(CTileContext& tile, int32_t scratch, const CStateLook& look, double weight);
    CError* initColors();
    CError* initLinks();
    CError* initRootPalette();
    void applyColorSlots();
    enum class Axis { X, Y };
    // The drawing slots after an area update.
    void updateSlots(const CViewRect& frame, const CViewRect& clip);
    // A root view tells its window its new bounds.
    CError* updateWindowBounds();
    // Runs the event on the window; nothing without a window.
    CError* runOnWindow(const char* event);
    // The automatic scroll ratio of one axis from the content size, and the
    // offset pulled back inside it.
    CError* updateAutoRatio(Axis axis, double clipLength);
    void releaseColors();
    // Takes this view (and, with children, every view below it) out of map.
    void leaveSectorMap(CSectorMap* map);

    bool debugArea_ = false;
    CWindowSharedData* windowSharedData_ = nullptr;
    CSectorMap* sectorMap_ = nullptr;
    CArray<CViewSlot*, 8> slots_;
    CViewColors* colors_ = nullptr;
    double gradientStart_ = 0.0;
    CImageSetObject* imageSetObject_ = nullptr;
    bool isAutoRatioX_ = false;
    bool isAutoRatioY_ = false;
    bool colorsShared_ = false;
    bool drawDisabled_ = false;
    bool isGradientAnimated_ = false;
    bool layersPrepared_ = false;
    bool hasContent_ = false;
    bool viewAreaUpdatesRequested_ = false;
    bool isWindowDraggable_ = false;
    CViewRect lastClipRect_;
    CViewRect lastFrameRect_;
    CTreeMap<CString, CString> popupWindows_;
    CView* parentView_ = nullptr;
    CString* localPopupName_ = nullptr;
    // Set while this view forwards a popup result, so that a result coming
    // back round a loop of targets stops here.
    bool forwardingPopupResult_ = false;
    CView* rootView_ = nullptr;
    // Tile-grid bookkeeping.
    CViewRect sectorRect_;
    CString hint_;
};

} // namespace zel
