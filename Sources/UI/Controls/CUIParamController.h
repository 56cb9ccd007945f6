#pragma once
// Main thread only (the editor's); the update timer ticks on the main loop.
//
// "ui:ui-param-controller": the gesture engine of the value controls. A
// knob, slider or read-out holds one as its child "ui-param-controller" and
// hands it every drag (beginDrag, applyDrag or setAbsoluteValue, endDrag),
// wheel step and double-click reset. The controller changes one or more
// elements of its UI parameter ("ui-param") in normalised units:
//
//   shift mode    every element moves by the same delta (the linear drag)
//   scale mode    the elements' distances from a centre scale by 1 - delta,
//                 the percentage shown in the optional "scale-readout"
//   radial mode   the caller sets absolute values
//
// delta = drag scale x the tracker's travel on the drag axis, with the drag
// scale = drag-precision factor / backing factor x sensitivity (the
// master's when there is one), so a drag covers the same range in points
// at every backing factor. While the multi-change display is shown, the
// same element of every other listed audio group moves by the same
// difference.
//
// Undo: a whole drag is one step, committed at `endDrag` through the change
// set (the parameter's own bracket is cancelled); a wheel step and each
// element's reset are one action of the UI parameter each.
//
// "update-fps" of 1 or more: drag values only fill the pending map (the
// latest per element) and reach the parameter on the ticks of a child
// "update-timer" and at `endDrag`.
//
// Elements at or beyond the parameter's element count are never touched.
// Without "ui.global-settings" drags and wheel steps do nothing (the
// missing target is logged); resets still work. Without a UI parameter
// every operation but `endDrag` and `addToChangeSet` does nothing.

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamChangeSet.h"
#include "UI/Views/CDragInfo.h"
#include "UI/Views/CLiveToken.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CControlSurfaceExtern;
class CGlobalSettings;
class CUIParam;
class CValueList;

class CUIParamController : public CView {
public:
    static constexpr char kTag[] = "ui:ui-param-controller";
    static constexpr char kTimerName[] = "update-timer";
    // An element or count argument: every element.
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    enum class Mode : uint32_t { Scale = 0, Shift = 1, Radial = 2 };

    CUIParamController();
    // Ends a running gesture first: the cursor is shown again, the
    // parameter's bracket closed with cancel, nothing committed.
    ~CUIParamController() override;

    // Reads the attributes, binds the targets and the change set's client,
    // applies "update-fps".
    CError* init() override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrUpdateFps(CAttrValue& value);
    virtual CError* onAdvanceScale(CAttrMap& args);
    virtual CError* onAdvanceShift(CAttrMap& args);
    virtual CError* onFinishScale();
    virtual CError* onFinishShift();
    virtual CError* onScale(CAttrMap& args);
    virtual CError* onStartScale(CAttrMap& args);
    virtual CError* onStartShift(CAttrMap& args);
    virtual CError* onUpdateTimer();

    // --- gestures
    void beginDrag(Mode mode, uint32_t element, uint32_t count, CUIParamController* master, bool useGivenAxis,
                   bool isVertical);
    void applyDrag(bool isShift, bool invert, bool reanchor);
    void setAbsoluteValue(double value);
    void applyWheel(uint32_t first, int32_t count, bool isShift, double delta);
    void resetToDefault(uint32_t element, uint32_t count);
    void endDrag();
    // While a change group is open, another parameter (a linked knob's)
    // joins the drag's undo step.
    void addToChangeSet(CUIParam* param);
    // A member that goes away during the drag (a destroyed linked knob's)
    // leaves the change set.
    void removeFromChangeSet(CUIParam* param);
    // The multi-change display tells whether it is shown.
    void setMultiChangeActive(bool isActive) { isMultiChangeActive_ = isActive; }
    bool isMultiChangeActive() const { return isMultiChangeActive_; }
    // Applies a rate: below 1 the timer goes, else it is made or retimed.
    CError* setUpdateRate(int32_t fps);
    // A timer child destroyed from outside is forgotten: values apply at
    // once until a rate of 1 or more makes a new one.
    void removeChild(CObject* child) override;

    // --- queries
    // The rounded "ui-param-count" value, else the parameter's count.
    int32_t getElementCount();
    // Element values in the selected component (0 without a parameter).
    double getNormValue(int32_t element);
    double getValue(int32_t element);
    CUIParam* getUIParam() const { return uiParam_; }
    CDragInfo& getDragInfo() { return drag_; }
    bool isGestureActive() const { return isGestureActive_; }
    bool isChangeGroupOpen() const { return isChangeGroupOpen_; }
    double getScaleCentre() const { return centre_; }
    CObject* getUpdateTimer() const { return timer_; }
    int32_t getPendingCount() const { return pendingCount_; }
    const CUIParam::CGroupList& getActiveGroups() const { return activeGroups_; }

    static CObject* create() { return new CUIParamController(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CUIParamController, "update-fps", attrUpdateFps);
        ZEL_BIND_EVENT_ARGS(info, CUIParamController, "advance-scale", onAdvanceScale);
        ZEL_BIND_EVENT_ARGS(info, CUIParamController, "advance-shift", onAdvanceShift);
        ZEL_BIND_EVENT(info, CUIParamController, "finish-scale", onFinishScale);
        ZEL_BIND_EVENT(info, CUIParamController, "finish-shift", onFinishShift);
        ZEL_BIND_EVENT_ARGS(info, CUIParamController, "scale", onScale);
        ZEL_BIND_EVENT_ARGS(info, CUIParamController, "start-scale", onStartScale);
        ZEL_BIND_EVENT_ARGS(info, CUIParamController, "start-shift", onStartShift);
        ZEL_BIND_EVENT(info, CUIParamController, "update-timer", onUpdateTimer);
    }

private:
    // The elements an element and count argument cover, cut at the
    // parameter's element count.
    void coverElements(uint32_t element, uint32_t count, uint32_t& first, int32_t& n);
    // Binds the control surface, the UI parameter and the count parameter
    // while they are missing; whether a UI parameter is bound.
    bool lookUp();
    double computeCentre();
    // The global settings, logged when missing.
    CGlobalSettings* settings();
    // Rounding of discrete values and the min-max clamp of a drag value.
    double constrain(double value);
    void openChangeGroup();
    void setElement(int32_t element, double value);
    void fillActiveGroups();
    CError* applyPending();
    void setReadoutTitle(const char* text);
    void setReadoutHidden(bool isHidden);
    int32_t component() const { return isSecondComponent_ ? 1 : 0; }
    void storePending(uint32_t element, double value);
    // Ends a gesture without committing (destruction).
    void abandonGesture();
    // Unbinds a UI parameter or count parameter destroyed since it was
    // bound. A gesture on a vanished parameter ends: what was sent
    // is committed as one step, its pending values dropped. A gesture whose
    // master is gone ends as at a release.
    void forgetDestroyedParams();
    void clearPending();

    CTarget<CUIParamController*> forcedMaster_;
    CTarget<CGlobalSettings*> settings_;
    CTarget<CAudioInterfaceClient*> client_;
    CControlSurfaceExtern* surface_ = nullptr; // not owned
    CObject* surfaceObject_ = nullptr;         // not owned
    CUIParam* uiParam_ = nullptr;              // not owned
    CUIParam* countParam_ = nullptr;           // not owned
    CLiveToken::Ref uiParamAlive_;
    CLiveToken::Ref countParamAlive_;
    CLiveToken::Ref masterAlive_;
    // Tells the controllers this one is master of whether it still exists.
    CLiveToken liveToken_;
    CObject* readout_ = nullptr;           // not owned
    CObject* timer_ = nullptr;             // owned as a child
    CUIParamController* master_ = nullptr; // not owned
    CUIParamChangeSet changeSet_;
    CDragInfo drag_;
    CArray<double, 8> startValues_;
    // The pending map, indexed by element: the latest value and whether
    // one is set. Kept between gestures, so a step allocates nothing.
    CArray<double, 8> pendingValues_;
    CArray<uint8_t, 8> pendingSet_;
    int32_t pendingCount_ = 0;
    CUIParam::CGroupList activeGroups_;
    Mode mode_ = Mode::Shift;
    uint32_t first_ = 0;
    int32_t count_ = 0;
    double centre_ = 0.5;
    double sensitivity_ = 1.0;
    bool isAxisZero_ = false;
    bool isMinMaxEnabled_ = false;
    bool useFirstElementReset_ = false;
    bool isVertical_ = false;
    bool isSecondComponent_ = false;
    bool isChangeGroupOpen_ = false;
    bool isGestureActive_ = false;
    bool isCursorHandling_ = false;
    bool isMultiChangeActive_ = false;
    bool isDragVertical_ = false;
    bool isInitDone_ = false;
};

} // namespace zel
