// The window's scale and its place on the screen: the scale record, the
// position attributes, placement by alignment, popups opened above their
// opener, keeping windows on their screen, the actual position, the native
// frame, and the events that change any of these. The geometry itself is in
// WindowPlacement.h; this file gathers its inputs from the window tree.

#include "Core/CAttrValue.h"
#include "Core/UIScaleSetting.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowPlacement.h"

#include <climits>
#include <vector>

namespace zel {

namespace {

// Added to the pointer position when a window is aligned to the cursor: a pointer at (100, 200)
// gives a window position of (105, 203), before the window is kept on its opener's screen.
constexpr double kCursorOffsetX = 5.0;
constexpr double kCursorOffsetY = 3.0;

// "update-window-scale" modes, as the scale selector sends them.
constexpr int32_t kScaleModeStorePosition = 1;
constexpr int32_t kScaleModeRescale = 2;

// Null when there is no root view or it has no area yet. The record stays the area's own, so
// callers only read through the pointer.
const CLayoutScales* scalesOf(const CView* rootView)
{
    const CViewArea* area = rootView != nullptr ? rootView->getArea() : nullptr;
    return area != nullptr ? area->getScales() : nullptr;
}

// Without an area the scale counts as 1.0, so the quotients of two windows' scales taken during
// placement stay defined for a view that has no area yet.
double totalScaleOf(const CView* rootView)
{
    const CLayoutScales* scales = scalesOf(rootView);
    return scales != nullptr ? scales->pixelScale : 1.0;
}

// A view without an area yields a zero size. The callers that place windows treat a side below one
// pixel as not laid out yet and leave the position alone.
CUISize pixelSizeOf(const CView* rootView)
{
    const CViewArea* area = rootView != nullptr ? rootView->getArea() : nullptr;
    if (area == nullptr)
        return {};
    return CUISize{area->value(CViewArea::Var::width), area->value(CViewArea::Var::height)};
}

} // namespace

// --- sizes and relations

CUISize CWindowRenderer::getPixelSize() const
{
    return pixelSizeOf(rootView_);
}

// Layout works in pixels, while native frames and positions are in points. At a pixel ratio of 2,
// an area of 800 x 600 pixels is 400 x 300 points.
CUISize CWindowRenderer::getPointSize() const
{
    const CUISize pixels = getPixelSize();
    const double inverse = 1.0 / getPixelRatio();
    return CUISize{pixels.width * inverse, pixels.height * inverse};
}

// The total scale is the visual scale times the pixel ratio, so dividing the ratio out leaves the
// visual part: 3.0 at a pixel ratio of 2.0 gives 1.5.
double CWindowRenderer::getVisualScale() const
{
    return totalScaleOf(rootView_) / getPixelRatio();
}

// Null unless the root view itself hangs below another view; the cast turns any other kind of
// parent into null.
CWindowRenderer* CWindowRenderer::getParentWindow() const
{
    CView* parentView = rootView_ != nullptr ? dynamic_cast<CView*>(rootView_->getParent()) : nullptr;
    return parentView != nullptr ? findWindowOf(parentView) : nullptr;
}

// The opener is kept as a name and looked up again on each call, so no pointer to it can go stale.
// The result is null when the name is empty or does not lead to a view.
CView* CWindowRenderer::findOpenerView() const
{
    const CString& name = rootView_ != nullptr ? rootView_->getAttrString(CString("opener")) : CString::empty();
    return name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(name));
}

// --- scale

CError* CWindowRenderer::updateScale(bool initial, RescalePlace place)
{
    if (rootView_ == nullptr || rootView_->getArea() == nullptr)
        return nullptr;
    CObject* uiRoot = getRoot() != nullptr ? getRoot() : this;
    double visualScale = uiRoot->getAttrDouble(CString("VisualScale"));
    // Zero means that no scale is set on the root object, and the stored setting is taken instead.
    if (visualScale == 0.0)
        visualScale = readStoredUIScale();

    double pixelRatio = 1.0;
    // The first call keeps a ratio of 1.0 and does not ask the platform. Later a backing scale of
    // 0.01 or less counts as unknown and also becomes 1.0, so it cannot reach the divisions by the
    // pixel ratio.
    if (!initial && contentView_ != kNoView) {
        const double backing = CPlatformUI::instance().backingScale(contentView_);
        pixelRatio = backing > 0.01 ? backing : 1.0;
    }
    CWindowSharedData* shared = sharedData_.resolve();
    CWindowRenderer* mainWindow = shared != nullptr ? shared->getMainWindow() : nullptr;
    // While the shared data names no main window yet, a window flagged as the main one reads its
    // own retina switch below.
    if (mainWindow == nullptr && isMainWindow_)
        mainWindow = this;
    // The main window's switch overrides the measured backing scale, for this window as for the
    // others, so their ratios agree.
    if (mainWindow != nullptr && mainWindow->getAttrBool(CString("is-retina-mode")))
        pixelRatio = 2.0;
    const double totalScale = visualScale * pixelRatio;

    // This refers to the record inside the area, so the comparison has to come before setScales.
    // Both factors are checked because one can change while the total stays: 2.0 x 1.0 and 1.0 x
    // 2.0 both give 2.0.
    const CLayoutScales& record = *rootView_->getArea()->getScales();
    if (!initial && !CLayoutEngine::isChange(pixelRatio, record.backingFactor) &&
        !CLayoutEngine::isChange(totalScale, record.pixelScale))
        return nullptr;
    rootView_->getArea()->setScales(totalScale, pixelRatio);
    // The initial call only records the scales; position, layout and native frame are left to
    // later calls.
    if (initial)
        return nullptr;
    // The stored position is restored before the layout, while keeping the current place has to
    // wait until after it.
    if (place == RescalePlace::Restore)
        if (CError* err = restoreWindowPosition())
            return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = rootView_->updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    // Not its stored place: the window stays where the user has it (the
    // size in points it is kept on the screen with is the new layout's).
    if (place == RescalePlace::Keep)
        if (CError* err = keepPlaceAcrossRescale())
            return CError::add(err, ZEL_HERE, getFullName());
    // Placement derives the native frame from the area's pixel size, so it must follow the layout.
    if (CError* err = updatePlacement())
        return CError::add(err, ZEL_HERE, getFullName());
    rootView_->invalidate();
    return nullptr;
}

CError* CWindowRenderer::attrIsRetinaMode(CAttrValue& value)
{
    const bool retina = value.getBool(false);
    CWindowSharedData* shared = sharedData_.resolve();
    // Only the main window passes the value on, so a window reached through this loop does not
    // start another round.
    if (shared != nullptr && shared->getMainWindow() == this) {
        // The main window's switch holds for every window of the editor.
        const CStringArray names = shared->getWindowList();
        for (int32_t i = 0; i < names.count(); ++i) {
            auto* other = dynamic_cast<CWindowRenderer*>(findObject(names[i]));
            if (other == nullptr || other == this)
                continue;
            if (CError* err = other->setAttributeInt(CString("is-retina-mode"), retina ? 1 : 0))
                return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    // The new ratio is not taken from the value given here: updateScale reads the main window's
    // attribute again.
    if (CError* err = updateScale(false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- position

CError* CWindowRenderer::setPosition(PositionAxes axes, double x, double y)
{
    // With a single axis the other coordinate is ignored, which is why callers pass 0 for it. The
    // attributes are written without running their handler, as that would lead back into
    // updatePlacement, which itself calls this method.
    if (axes != PositionAxes::Y) {
        positionX_ = x;
        if (CError* err = setAttributeDouble(CString("x"), x, false))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (axes != PositionAxes::X) {
        positionY_ = y;
        if (CError* err = setAttributeDouble(CString("y"), y, false))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowRenderer::attrPos(CAttrValue&)
{
    // Both coordinates are read back whichever one changed, and as whole numbers. The placement
    // that follows may still replace them when the window is centred or aligned automatically.
    positionX_ = getAttrInt(CString("x"));
    positionY_ = getAttrInt(CString("y"));
    if (CError* err = updatePlacement())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// An embedded window keeps the origin (0, 0), so a change of its position never counts as a change
// of its frame.
CPixelRect CWindowRenderer::computeNativeFrame() const
{
    const CUISize points = getPointSize();
    CPixelRect frame{0, 0, roundToInt32(points.width), roundToInt32(points.height)};
    if (!embedded_) {
        frame.x = roundToInt32(positionX_);
        frame.y = roundToInt32(positionY_);
    }
    return frame;
}

CError* CWindowRenderer::updatePlacement()
{
    // Three steps in order: rebuild the cell grid, settle the position, then apply the native
    // frame or put it off. Nothing happens before the children are initialised or while a side is
    // below one pixel.
    const CUISize pixels = getPixelSize();
    if (getStage() < kStageChildrenInitialised || pixels.width < 1.0 || pixels.height < 1.0)
        return nullptr;
    // The grid depends on the pixel size and the ratio, so it is rebuilt even if the window is
    // embedded, not open or ends up with the same frame.
    if (sectorMap_ != nullptr)
        sectorMap_->build(rootView_, pixels.width, pixels.height, getPixelRatio());
    if (!embedded_) {
        CWindowRenderer* parent = getParentWindow();
        if (parent != nullptr && rootView_->getAttrBool(CString("is-window-centered-at-parent"))) {
            // The parent may have been moved since its position was last read. Failure is only
            // logged, and centring goes on with the last known position.
            CError::logAndRelease(parent->updateActualPos(true));
            const CUISize own = getPointSize(), around = parent->getPointSize();
            // Half the difference in size, from the parent's actual origin: a parent 1000 points
            // wide at x = 200 puts a window 400 points wide at (1000 - 400) / 2 + 200 = 500.
            if (CError* err = setPosition(PositionAxes::Both, (around.width - own.width) / 2 + parent->actualPosX_,
                                          (around.height - own.height) / 2 + parent->actualPosY_))
                return CError::add(err, ZEL_HERE, getFullName());
            if (CError* err = keepOnOpenersScreen())
                return CError::add(err, ZEL_HERE, getFullName());
        } else if (!rootView_->getAttrBool(CString("is-window-alignment-auto"))) {
            // Without automatic alignment the position stays as it was given, except that a popup
            // may still move above its opener.
            if (CError* err = flipPopupIfNeeded())
                return CError::add(err, ZEL_HERE, getFullName());
        } else if (CError* err = createWindow()) {
            return CError::add(err, ZEL_HERE, getFullName());
        }
    }
    // Position and grid are kept up to date for a window that is not open, but its native frame is
    // left alone.
    if (!open_)
        return nullptr;
    // Before the first paint the frame is applied at once. Afterwards an equal frame needs
    // nothing, a mere move is applied at once, and a new size waits for the render tick.
    if (paintCount_ > 0) {
        const CPixelRect frame = computeNativeFrame();
        const CPixelRect applied{appliedFrameX_, appliedFrameY_, appliedFrameWidth_, appliedFrameHeight_};
        if (frame == applied)
            return nullptr;
        if (frame.width != applied.width || frame.height != applied.height) {
            framePending_ = 1; // the next render tick applies it
            return nullptr;
        }
    }
    if (CError* err = applyNativeFrame())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::applyNativeFrame()
{
    // Cleared first, so a pending request is used up even if the frame turns out to be unchanged.
    framePending_ = 0;
    const CPixelRect frame = computeNativeFrame();
    const CPixelRect applied{appliedFrameX_, appliedFrameY_, appliedFrameWidth_, appliedFrameHeight_};
    if (frame == applied)
        return nullptr;
    // Recorded before the native calls, so a call arriving while they run finds the frame already
    // applied and returns above.
    appliedFrameX_ = frame.x;
    appliedFrameY_ = frame.y;
    appliedFrameWidth_ = frame.width;
    appliedFrameHeight_ = frame.height;
    if (contentView_ == kNoView)
        return nullptr;
    CPlatformUI& ui = CPlatformUI::instance();
    if (embedded_) {
        // Only the size follows; the view stays where its host put it.
        const CUIRect now = ui.frame(contentView_);
        ui.setFrame(contentView_, CUIRect{now.x, now.y, double(frame.width), double(frame.height)});
    } else {
        CUIRect wanted{double(frame.x), double(frame.y), double(frame.width), double(frame.height)};
        // Taken before this window moves, because noteRides is to compare against where the other
        // windows were.
        const auto others = otherNativeFrames();
        ui.setFrame(contentView_, wanted);
        // A window the system made wider than asked would show a strip
        // beyond the content: ask once more, one point narrower.
        if (CLayoutEngine::isChange(ui.frame(contentView_).width, wanted.width)) {
            // Only the local copy shrinks. The recorded width stays the one asked for, so the next
            // comparison finds no change and does not ask again. If 800 was asked and the system
            // made it 801, the second request is for 799.
            wanted.width -= 1.0;
            ui.setFrame(contentView_, wanted);
        }
        noteNativeFrame();
        noteRides(others);
        if (CError* err = setActualPosition(wanted.x, wanted.y))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // The rectangle is in the view's own coordinates, so it starts at (0, 0) whatever the window's
    // place.
    ui.requestRedraw(contentView_, CUIRect{0, 0, double(frame.width), double(frame.height)});
    return nullptr;
}

// --- placement by alignment

CError* CWindowRenderer::createWindow()
{
    // This picks the window's position from its alignment attribute; no native window is made
    // here. updatePlacement runs it again on each placement of an automatically aligned window.
    const CUISize own = getPixelSize();
    if (own.width < 1.0 || own.height < 1.0)
        return nullptr;
    const CString& text = rootView_->getAttrString(CString("window-alignment"));
    WindowAlignment alignment;
    if (!parseWindowAlignment(text, alignment))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", text);
    // Each run starts from the requested position, not from the result of the last one, so offsets
    // do not add up. A coordinate that the alignment leaves open keeps this value.
    positionX_ = windowX_;
    positionY_ = windowY_;

    if (alignment == WindowAlignment::Cursor) {
        // Without shared data the pointer counts as being at (0, 0).
        CWindowSharedData* shared = sharedData_.resolve();
        const double px = shared != nullptr ? shared->getHIDInfo().pointerX : 0.0;
        const double py = shared != nullptr ? shared->getHIDInfo().pointerY : 0.0;
        if (CError* err = setPosition(PositionAxes::Both, px + kCursorOffsetX, py + kCursorOffsetY))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = keepOnOpenersScreen())
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    // Bottom alignment takes no offsets from the opener. flipPopupIfNeeded looks the opener up for
    // itself, so such a popup can still flip.
    const CView* opener = alignment == WindowAlignment::Bottom ? nullptr : findOpenerView();
    if (opener != nullptr) {
        const CViewRect& o = opener->getPlacedRect();
        // The opener's rectangle and its root's size are in the opener window's pixels, while the
        // own size is in this window's pixels; the ratio below relates the two.
        const CAlignmentOffsets d =
            alignmentOffsets(alignment, CUIRect{o.x, o.y, o.width, o.height}, pixelSizeOf(opener->getRootView()), own);
        // Two windows can have different scales. With 3.0 here and 2.0 at the opener the ratio is
        // 1.5, so 100 pixels there match 150 here, and the inverse pixel ratio then leads to
        // points.
        const double ratio = totalScaleOf(rootView_) / totalScaleOf(opener->getRootView());
        const double inverse = 1.0 / getPixelRatio();
        if (const std::optional<double> x = alignedCoordinate(windowX_, d.dx, d.sx, ratio, inverse))
            if (CError* err = setPosition(PositionAxes::X, *x, 0))
                return CError::add(err, ZEL_HERE, getFullName());
        if (const std::optional<double> y = alignedCoordinate(windowY_, d.dy, d.sy, ratio, inverse))
            if (CError* err = setPosition(PositionAxes::Y, 0, *y))
                return CError::add(err, ZEL_HERE, getFullName());
    }
    // The side is chosen first, then the flip, then the fit to the screen: each step starts from
    // the position the one before it left.
    if (opener != nullptr && (alignment == WindowAlignment::Left || alignment == WindowAlignment::Right))
        if (CError* err = openBesideWhereItFits(alignment))
            return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = flipPopupIfNeeded())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = keepOnOpenersScreen())
        return CError::add(err, ZEL_HERE, getFullName());
    // This replaces whatever the alignment gave. On a visible frame 1440 points wide starting at
    // 0, a window of 1000 points lands at x = 220.
    if (isMainWindow_ && !embedded_) {
        // Before the native side exists, and for a main window of its own.
        const CUIRect vis = getMainScreenVisibleFrame();
        const CUISize points = getPointSize();
        if (CError* err = setPosition(PositionAxes::Both, vis.x + (vis.width - points.width) / 2,
                                      vis.y + (vis.height - points.height) / 2))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CWindowRenderer::openBesideWhereItFits(WindowAlignment alignment)
{
    const CView* opener = findOpenerView();
    const CWindowRenderer* openerWindow = opener != nullptr ? findWindowOf(opener) : nullptr;
    // With no opener window, or one without a native view, there is nothing to measure against and
    // the aligned position stands.
    CUIRect vis, cont;
    if (openerWindow == nullptr || !getScreenRects(openerWindow, vis, cont))
        return nullptr;
    const CUISize size = getPointSize();
    if (const std::optional<double> x = otherSideX(alignment, vis, cont, size.width, positionX_))
        if (CError* err = setPosition(PositionAxes::X, *x, 0))
            return CError::add(err, ZEL_HERE, getFullName());
    // A menu's sub-list stays beside its row, over whatever window lies
    // there, as menus do.
    if (isMenuWindow())
        return nullptr;
    // Where it covers neither the opener's window nor the editor's other
    // windows open (those opened from the same window, one after another),
    // on whichever side the screen has room for it.
    std::vector<CUIRect> taken;
    CWindowSharedData* shared = sharedData_.resolve();
    const CStringArray names = shared != nullptr ? shared->getWindowList() : CStringArray();
    CPlatformUI& ui = CPlatformUI::instance();
    for (int32_t i = 0; i < names.count(); ++i) {
        auto* other = dynamic_cast<CWindowRenderer*>(findObject(names[i]));
        // The opener's window is left out because its content rectangle is passed on separately.
        // Embedded, closed, closing, menu and helper windows do not count as taking up room, and
        // one without a native view has no frame to ask for.
        if (other != nullptr && other != this && other != openerWindow && !other->embedded_ && other->open_ &&
            !other->closing_ && !other->isMenuWindow() && !other->isHelperWindow() && other->contentView_ != kNoView)
            taken.push_back(ui.frame(other->contentView_));
    }
    // Built only now, as the switch to the other side above may have changed positionX_.
    const CUIRect own{positionX_, positionY_, size.width, size.height};
    if (const std::optional<CUIPoint> to = freePlaceBeside(vis, cont, own, taken))
        if (CError* err = setPosition(PositionAxes::Both, to->x, to->y))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::flipPopupIfNeeded()
{
    if (!isPopupWindow_)
        return nullptr;
    // Only popups with one of the two bottom alignments can flip; text that does not parse simply
    // means no flip here, not an error.
    WindowAlignment alignment;
    if (!parseWindowAlignment(rootView_->getAttrString(CString("window-alignment")), alignment) ||
        (alignment != WindowAlignment::Bottom && alignment != WindowAlignment::BottomLocalCenter))
        return nullptr;
    const CUISize size = getPointSize();
    if (size.width < 1.0 || size.height < 1.0)
        return nullptr;
    const CView* opener = findOpenerView();
    const CWindowRenderer* openerWindow = opener != nullptr ? findWindowOf(opener) : nullptr;
    CPopupFlip flip;
    if (openerWindow == nullptr || !getScreenRects(openerWindow, flip.visible, flip.openerContent))
        return nullptr;
    const CViewRect& o = opener->getPlacedRect();
    const double ratio = totalScaleOf(rootView_) / totalScaleOf(opener->getRootView());
    flip.size = size;
    flip.y = positionY_;
    flip.anchorY = windowY_;
    flip.manualCoords = rootView_->getAttrBool(CString("is-manual-coords"));
    // The opener's top goes from its own pixels to this window's points: y = 300 with a ratio of
    // 1.5 and a pixel ratio of 2.0 gives 225.
    flip.openerTop = o.y * ratio / getPixelRatio();
    // Both sides are in the opener window's pixels, so no conversion is needed. An opener at y =
    // 500, 40 high, in a root 1000 high has its middle at 520, beyond 500, and counts as in the
    // lower half.
    flip.openerInLowerHalf = o.y + o.height / 2 > pixelSizeOf(opener->getRootView()).height / 2;
    if (const std::optional<double> y = flippedPopupY(flip))
        if (CError* err = setPosition(PositionAxes::Y, 0, *y))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::fitToScreen()
{
    CUIRect vis, cont;
    if (embedded_ || !getScreenRects(this, vis, cont))
        return nullptr;
    // No value means that the window can stay where it is.
    const std::optional<CUIPoint> to = fitToVisibleFrame(vis, cont);
    if (!to)
        return nullptr;
    // Must be read before the attributes are written, since the handler run by "y" places the
    // window anew.
    const CUIPoint chosen = chosenPositionAt(CUIPoint{cont.x, cont.y});
    // "y" runs the handler, which re-places the window once.
    if (CError* err = setAttributeDouble(CString("x"), to->x, false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeDouble(CString("y"), to->y, true))
        return CError::add(err, ZEL_HERE, getFullName());
    notePlaced(*to, chosen);
    return nullptr;
}

CError* CWindowRenderer::updateActualPos(bool fieldsOnly)
{
    if (contentView_ != kNoView) {
        const CUIRect onScreen = CPlatformUI::instance().rectOnScreen(contentView_);
        // An all-zero rectangle is taken as no answer from the platform, and the last known
        // position is kept.
        if (!(onScreen == CUIRect{})) {
            actualPosX_ = onScreen.x;
            actualPosY_ = onScreen.y;
            // With fieldsOnly just the actual position is refreshed. Otherwise the place on the
            // screen also becomes the window's position, from which later placements go on.
            if (!fieldsOnly) {
                positionX_ = actualPosX_;
                positionY_ = actualPosY_;
            }
        }
    }
    if (fieldsOnly)
        return nullptr;
    const std::pair<const char*, double> values[] = {
        {"actual-x", actualPosX_}, {"actual-y", actualPosY_}, {"x", positionX_}, {"y", positionY_}};
    // Written without running handlers, so reporting where the window is does not set off a new
    // placement.
    for (const auto& [name, value] : values)
        if (CError* err = setAttributeDouble(CString(name), value, false))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- events

CError* CWindowRenderer::onUpdateActualPosTimer()
{
    // The timer refreshes the actual position fields only: no attribute is written, and the
    // position that placement works from stays as it was.
    if (CError* err = updateActualPos(true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowOrigin()
{
    // Here the window's new origin is adopted in full, attributes included, so the next placement
    // does not pull a moved window back to its old position.
    if (CError* err = updateActualPos(false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdatePixelSize()
{
    // Stays set until the end of the next successful onPaint, which resets it.
    layerSwitch_ = 1;
    if (CError* err = updateScale(false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap& args)
{
    // Placement comes first because fitToScreen measures the window as it stands on the screen.
    if (CError* err = updatePlacement())
        return CError::add(err, ZEL_HERE, getFullName());
    CAttrValue* resized = args.findValue("is-winsize");
    if (resized != nullptr && resized->getBool(false))
        if (CError* err = fitToScreen())
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowScale(CAttrMap& args)
{
    CAttrValue* value = args.findValue("mode");
    // A missing mode reads as INT32_MIN, which matches neither mode and so ends in the error
    // below.
    const int32_t mode = value != nullptr ? value->getInt(INT32_MIN) : INT32_MIN;
    if (mode == kScaleModeRescale) {
        // Stored with mode 1 just before.
        if (CError* err = updateScale(false, RescalePlace::Restore))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (mode == kScaleModeStorePosition) {
        storeWindowPosition();
        return nullptr;
    }
    return CError::add(nullptr, ZEL_HERE, getFullName(),
                       "@zelstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
}

// --- screens

bool CWindowRenderer::getScreenRects(const CWindowRenderer* window, CUIRect& vis, CUIRect& cont)
{
    // False means that there is no window or no native view, and both rectangles are then left
    // untouched.
    if (window == nullptr || window->contentView_ == kNoView)
        return false;
    const CPlatformUI& ui = CPlatformUI::instance();
    CScreenInfo screen;
    // If no screen is found for the view, the visible frame is empty but the result is still true,
    // so callers cannot take true as proof of a screen.
    vis = ui.screenOf(window->contentView_, screen) ? screen.visibleFrame : CUIRect{};
    cont = ui.rectOnScreen(window->contentView_);
    return true;
}

CUIRect CWindowRenderer::getMainScreenVisibleFrame()
{
    return CPlatformUI::instance().mainVisibleFrame();
}

bool CWindowRenderer::getMonitorRect(const CUIPoint& p, CUIRect& out)
{
    return CPlatformUI::instance().visibleFrameAt(p, out);
}

} // namespace zel
