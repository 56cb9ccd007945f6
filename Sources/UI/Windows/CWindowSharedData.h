#pragma once
// Main thread only (the editor's), like every object of the UI tree; only
// the image-layer preparation runs on worker threads, under the preparation
// lock.
//
// "ui:window-shared-data", found at "ui.window-shared-data": the one object
// of an editor that all its windows share. It holds the editor clock (the
// current time every animation reads), the update-timer groups (one per
// interval in milliseconds, its children), the registry of windows with the
// main and popup window and the modal state ("is-blocked" on every root
// view a modal window shuts out), the forwarding of open and close requests
// to its children "window-opener" and "window-closer", the hit test of the
// pointer, the input state shared by all windows, the key focus, hover and
// hint bookkeeping and the image-layer preparation queue.
//
// Windows are held by their full names; a name that no longer resolves
// counts as none. The class binding is CObject's.

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CObject.h"
#include "Core/CShortLock.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Windows/CWindowCloser.h"
#include "UI/Windows/CWindowOpener.h"
#include "UI/Windows/CWindowsFollowHost.h"

#include <cstdint>
#include <memory>

namespace zel {

class CColor;
class CImageLayer;
class CImageLayerData;
class CLayerTakeover;
class CSectorMap;
class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowRenderer;

class CWindowSharedData : public CObject {
public:
    static constexpr char kTag[] = "ui:window-shared-data";
    // Where views, windows and timers look it up.
    static constexpr char kPath[] = "ui.window-shared-data";
    // The window root's switch of the status line's hints.
    static constexpr char kShowHintsAttr[] = "is-show-hints";
    static constexpr char kGroupTemplate[] = "ui:update-timer-group";
    // The code of "no button down" in the pressed button.
    static constexpr int32_t kNoButton = 63; // '?'

    // The image-layer preparation records (pooled in pages) and the per-scale
    // entries, declared with the preparation queue.
    struct CBlitRecord;
    struct CScaleEntry;
    static constexpr uint32_t kBlitRecordsPerPage = 2048;
    // Flags of a layer preparation.
    static constexpr uint8_t kLayerIgnoreColorOpacity = 0x01;

    CWindowSharedData();
    ~CWindowSharedData() override;

    static CObject* create() { return new CWindowSharedData(); }

    // The children exist: the closer and opener targets, then the clock.
    CError* initChilds() override;

    // --- the editor clock
    // Seconds since the module was loaded (Core/CLoadTime).
    void updateCurrentTime();
    double getCurrentTime() const { return currentTime_; }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }
    double getLatestPaintTime() const { return latestPaintTime_; }
    void setLatestPaintTime(double seconds) { latestPaintTime_ = seconds; }

    // --- update-timer groups
    // Puts the timer into the group of its interval, creating the group from
    // the template (or class) "ui:update-timer-group" when there is none.
    CError* getTimerGroup(CUpdateTimer* timer);
    // Takes the timer out of the group of its interval; a group left empty
    // is destroyed (after its tick, when it is ticking).
    void removeUpdateTimer(CUpdateTimer* timer);
    // The group of that interval, or null.
    CUpdateTimerGroup* findTimerGroup(int32_t milliseconds) const;
    const CTreeMap<int32_t, CUpdateTimerGroup*>& getTimerGroups() const { return timerGroups_; }
    // Every group, and those made later, tick slowly (the editor cannot be
    // seen) or at their own interval again.
    void slowTimerGroups(bool slowed);

    // --- window registry
    CError* registerWindow(CWindowRenderer* window);
    CError* unregisterWindow(CWindowRenderer* window);
    const CStringArray& getWindowList() const { return windowList_; }
    void setMainWindow(CWindowRenderer* window);
    CWindowRenderer* getMainWindow() const;
    // A null opener or window stores "".
    void setPopupWindow(CObject* opener, CWindowRenderer* window);
    CWindowRenderer* getPopupWindow() const;
    const CString& getPopupOpener() const { return popupOpener_; }
    CView* getPopupRootView() const;
    // The window a press was taken in: a menu's or helper's press counts
    // for the window it belongs to (CWindowRenderer::getTopLevelWindow).
    void setLastPressedWindow(CWindowRenderer* window);
    CWindowRenderer* getLastPressedWindow() const;
    // The latest press that arrived (taken or not): its window and screen
    // point, where the press that may end its double click is compared.
    struct CPressSpot {
        CString window;
        double x = 0.0;
        double y = 0.0;
    };
    void notePress(CWindowRenderer* window, double x, double y);
    const CPressSpot& getLatestPress() const { return latestPress_; }
    // Its window, or null (closed since).
    CWindowRenderer* getLatestPressWindow() const;
    // The first registered window whose unique name is `uniqueName`.
    CWindowRenderer* findWindowByUniqueName(const CString& uniqueName) const;
    // Recomputes "is-blocked" on the root view of every registered window.
    CError* updateModalState();
    // The modal window that blocks the others (the latest registered), or
    // null.
    CWindowRenderer* getModalWindow() const;
    // A press on a blocked window: the modal window comes to the front and
    // takes the keyboard, as far as the system lets it.
    void bringModalWindowForward() const;
    // The editor's own windows hidden and shown with the host's window.
    CWindowsFollowHost& getHostFollow() { return hostFollow_; }
    // A press or a key in one of this editor's windows: of the process's
    // editors, the user acts in this one.
    void noteUserAction();
    // Whether a notice of the process's own (a settings file kept aside)
    // is told over this editor: the one the user acted in last, or any
    // while that one is gone or none was used yet.
    bool isWhereUserActs() const;
    // Whether the user acted in this editor last (not merely: in none yet).
    bool isActedIn() const;

    // --- key focus and hints (CWindowSharedDataFocus.cpp)
    // Gives the key focus to the view when it is focusable and not disabled
    // (its window takes the keyboard), else empties it: the old view gets
    // "blur" (unless disabled or its window is gone), the new one "focus"
    // with "is-tab". The view that has the focus: nothing.
    CError* setKeyFocus(CView* view, bool isTab = false);
    const CString& getKeyFocusView() const { return keyFocusView_; }
    const CString& getKeyFocusWindow() const { return keyFocusWindow_; }
    // The view with the key focus, or null.
    CView* findKeyFocusView() const;
    // Whether an edit box of the process's editors holds the keys: a message
    // that would take them waits until the edit ends, so that what the user
    // types stays the box's. A list with the key focus holds no edit.
    static bool editBoxHoldsKeys();
    // Records the view whose hint is shown (null: none) and the window whose
    // status line shows it (null: the view's window, else the one recorded),
    // then writes the hint.
    CError* setHintSource(CView* view, CWindowRenderer* window);
    // Writes the hint of the hint view (from it or its nearest ancestor with
    // one) into the "title" of the hint window's status line, found at the
    // root view's "window-status-path". A window without that path has no
    // status line.
    CError* setHintView();
    // Writes `text` into the status line of `view`'s window, where the hint
    // shows: the answer to what the user just did. It stays while the
    // pointer is over the same control or none (a window manager's focus
    // change leaves and enters the window again) for up to
    // kStatusHoldSeconds, then gives way to the next hint. Nothing for a
    // window without a status line.
    static CError* showStatus(CView& view, const CString& text);
    static constexpr double kStatusHoldSeconds = 5.0;
    const CString& getHintView() const { return hintView_; }
    const CString& getHintWindow() const { return hintWindow_; }

    // --- modal loop, opening and closing
    // Hands up to `count` main-loop dispatches over (the first awaited when
    // `wait`); whether an open, non-closing window remains. Re-entered from
    // a dispatch it hands over: true at once.
    bool runModalLoop(bool wait, int32_t count);
    bool isModalDispatch() const { return modalDispatch_ != 0; }
    // Passes the request on to the window opener.
    CError* openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                       const CString& waitFor, bool showError);
    // Closes the window and every registered window below its root view
    // through the window closer: modal windows first, each group latest
    // registered first.
    CError* closeWindow(CWindowRenderer* window);

    // --- hit test
    // The view under the pointer position of the input state, in the popup
    // window when the pointer is inside it, else in `window` unless that is
    // blocked. The flags go to the tile grid's findViewAt.
    CView* findViewAtPoint(CWindowRenderer* window, bool hintMode, bool skipClickThrough);
    // Both answers in one hit test: `view` as with hint mode off, `hintView`
    // as with it on.
    void findViewsAtPoint(CWindowRenderer* window, bool skipClickThrough, CView*& view, CView*& hintView);

    // --- hover and cursor (CWindowSharedDataHover.cpp)
    // Makes `view` (null: none) the top-most hovered view: the chain becomes
    // it and its ancestors; views that leave the chain get "mouse-exit",
    // views that join it "mouse-enter" (not when disabled), the ancestors
    // "mouse-top-exit", the old and new top "mouse-exit-top" and
    // "mouse-enter-top". A call from one of those handlers runs after the
    // running one (only the last such call). Virtual for test doubles.
    virtual CError* updateTopHover(CView* view);
    // Full names, the top-most view first.
    const CStringArray& getHoverChain() const { return hoverChain_; }
    // Counted hide (false) and show (true) of the system cursor: hidden
    // while more hides than shows were asked; a show without a hide is
    // logged and counted (the next hide then leaves the cursor visible).
    void showCursor(bool show);
    // Shows a hidden cursor whatever the count and resets the count.
    void showCursorForced();

    // --- image-layer preparation (CWindowSharedDataLayers.cpp)
    // Requests are queued on the main thread while no preparation runs;
    // prepareQueuedLayers resamples what waits, on this thread alone or
    // with up to the given number of prepare workers (CLayerTakeover: this
    // thread does not wait for them, and records every copy itself).
    //
    // A record from the free list (the pool grows by a whole page when it is
    // empty), pushed at the head of the handed-out list.
    CBlitRecord* takeBlitRecord();
    // Fills the record with the layer resampled to the display scale,
    // tinted and at the opacity: at once for a fixed layer and for one
    // already resampled at that scale, else when prepareQueuedLayers runs.
    // No layer or no colour gives a record that draws nothing.
    void queueLayerPreparation(CBlitRecord* record, CImageLayer* layer, const CColor* color, uint8_t flags,
                               double opacity, double displayScale);
    // Resamples every waiting layer once per scale and fills its records,
    // spreading a large amount of work over up to maxExtraThreads prepare
    // threads; then returns every handed-out record to the free list. The
    // records keep their contents until they are handed out again.
    void prepareQueuedLayers(int32_t maxExtraThreads);
    // Resamples one waiting layer of the entry and fills its records; true
    // while other layers were waiting. Any thread, during
    // prepareQueuedLayers.
    bool prepareNextLayer(CScaleEntry& entry);
    // The layer's copy at the scale (its first copy made at that scale);
    // any thread. Virtual for test doubles.
    virtual const CImageLayer* resampleLayer(CImageLayer& layer, double scale);
    // Records the layer's copy in the entry (under the preparation lock) and
    // fills the records that waited for it.
    void finishLayer(CScaleEntry& entry, CImageLayer* layer, const CArray<CBlitRecord*, 8>& records,
                     const CImageLayer* scaled);
    // The prepare workers of the preparations and the layers taken over
    // from them; null before the first preparation with workers.
    CLayerTakeover* getLayerTakeover() const { return layerTakeover_.get(); }
    // Returns the handed-out records to the free list.
    void recycleBlitRecords();
    uint32_t getBlitRecordCapacity() const { return blitRecordCapacity_; }
    CBlitRecord* getPendingBlitRecords() const { return queuedRecordsHead_; }
    CBlitRecord* getFreeBlitRecords() const { return freeRecords_; }
    int32_t getScaleEntryCount() const { return scaleEntries_.count(); }
    const CScaleEntry& getScaleEntry(int32_t i) const { return *scaleEntries_[i]; }

    // The work estimate of one request: output pixels and bytes touched.
    struct CLayerWork {
        int64_t pixels = 0;
        int64_t bytes = 0;
    };
    static CLayerWork estimateLayerWork(const CImageLayerData& layer, double displayScale);
    // One axis of a layer resampled at ratio r (display scale over layer
    // scale): whole pixels, from 1/128 steps.
    static int64_t resampledSide(double size, double offset, double r);
    // Prepare threads the work justifies, before the caps (35 units per
    // output pixel, 14 per byte, one thread per 800 000 units).
    static int32_t threadsForWork(int64_t pixelWork, int64_t byteWork);

    // The view of that full name, or null (also for a stale name).
    CView* viewOrNull(const CString& name) const;

    // --- input state and the views' bookkeeping
    CHIDInfo& getHIDInfo() { return hidInfo_; }
    uint32_t getPopupCounter() const { return popupCounter_; }
    // The new count.
    uint32_t nextPopup() { return ++popupCounter_; }
    const CString& getPressedView() const { return pressedView_; }
    void setPressedView(const CString& name) { pressedView_ = name; }
    const CString& getInterceptingView() const { return interceptingView_; }
    void setInterceptingView(const CString& name) { interceptingView_ = name; }
    int32_t getPressedButton() const { return pressedButton_; }
    void setPressedButton(int32_t button) { pressedButton_ = button; }
    bool isControlAtPress() const { return controlAtPress_ != 0; }
    void setControlAtPress(bool on) { controlAtPress_ = on ? 1 : 0; }
    CArray<CObject*, 8>& getCursorWarpListeners() { return cursorWarpListeners_; }

protected:
    // A window-list entry as a window renderer, or the lookup's error.
    CError* resolveWindow(int32_t index, CWindowRenderer*& window) const;
    // The tile grid of the window the pointer is over (the popup window, else
    // `window` unless blocked) and the pointer in its pixels; null when the
    // pointer is outside them.
    const CSectorMap* locatePointer(CWindowRenderer* window, double& x, double& y) const;
    // The entry as a window renderer, or null (stale names are skipped).
    CWindowRenderer* windowOrNull(const CString& name) const;
    // The debug-log line of a cursor count fault, with this object's name.
    void logCursorFault(const char* text) const;

    // Fields in record order (after CObject's).
    double latestPaintTime_ = 0.0;
    CString pressedView_;
    CString keyFocusView_;
    CString keyFocusWindow_;
    // Not owning: the groups are children of this object.
    CTreeMap<int32_t, CUpdateTimerGroup*> timerGroups_;
    bool timersSlowed_ = false;
    CHIDInfo hidInfo_;
    CArray<CObject*, 8> cursorWarpListeners_;
    CString hintView_;
    CString hintWindow_;
    // The window whose status line holds an answer (showStatus), the hint
    // view then and since when.
    CString statusWindow_;
    CString statusHintView_;
    double statusSince_ = 0.0;
    CStringArray hoverChain_;
    CString interceptingView_;
    uint8_t hoverUpdateRunning_ = 0;
    uint8_t hoverUpdateRequested_ = 0;
    uint8_t modalDispatch_ = 0;
    uint8_t controlAtPress_ = 0;
    int32_t pressedButton_ = kNoButton;
    CString mainWindow_;
    uint32_t popupCounter_ = 0;
    CString popupOpener_;
    CString popupWindow_;
    CString pendingHoverView_;
    CString lastPressedWindow_;
    CPressSpot latestPress_;
    double currentTime_ = 0.0;
    CTarget<CWindowCloser*> closer_;
    CTarget<CWindowOpener*> opener_;
    CStringArray windowList_;
    CShortLock preparationLock_;
    CArray<CScaleEntry*, 8> scaleEntries_;
    std::unique_ptr<CLayerTakeover> layerTakeover_;
    uint32_t blitRecordCapacity_ = 0;
    uint32_t blitRecordPageCount_ = 0;
    CArray<CBlitRecord*, 8> blitRecordPages_;
    CBlitRecord* freeRecords_ = nullptr;
    CBlitRecord* queuedRecordsHead_ = nullptr;
    CBlitRecord* queuedRecordsTail_ = nullptr;
    CWindowsFollowHost hostFollow_;

private:
    // The events of one hover update, in order; the first error ends them.
    CError* sendHoverEvents(CView* top, CView* oldTop, const CArray<CView*, 16>& exited,
                            const CArray<CView*, 16>& entered);
    void growBlitRecords();
    void releaseBlitRecords();
    CScaleEntry& findOrAddScaleEntry(double displayScale);
    void releaseScaleEntries();
};

// A layer prepared for blitting, and its link in the free or pending list.
struct CWindowSharedData::CBlitRecord {
    CLinearBitmapDC::CLayerBlit blit;
    CBlitRecord* next = nullptr;
    // The arguments of a preparation that waits for its layer.
    const CColor* color = nullptr;
    double opacity = 0.0;
    uint8_t flags = 0;
};

// The layers of one display scale: those resampled already (source ->
// copy; both owned by the source layer's image) and those that requests wait
// for, with the waiting records in request order; and the work queued since
// the last preparation run. The maps and the counters are guarded by the
// preparation lock while prepareQueuedLayers runs.
struct CWindowSharedData::CScaleEntry : public CZelMemAllocator {
    using CWaitingRecords = CArray<CBlitRecord*, 8>;

    double scale = 0.0;
    CTreeMap<const CImageLayer*, const CImageLayer*> prepared;
    CTreeMap<CImageLayer*, CWaitingRecords> waiting;
    int64_t pixelWork = 0;
    int64_t byteWork = 0;
};

} // namespace zel
