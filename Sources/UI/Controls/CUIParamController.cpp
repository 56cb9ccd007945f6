/*
 * Turns scale and shift events into edits of a bound UI parameter. Drags run through beginDrag,
 * applyDrag and endDrag, while a single scale event edits all covered elements in one bracket.
 * Values kept by storePending wait per element until the update timer's handler applies them.
 * Parameters are looked up late and held as plain pointers beside live tokens, so
 * forgetDestroyedParams has to run before a held pointer is followed. The timer's rate comes from
 * "update-fps" until a control surface is bound, whose rate then replaces it.
 */
#include "UI/Controls/CUIParamController.h"

#include "Audio/Params/CAudioParamConverter.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CUpdateTimer.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Params/ActiveGroupItem.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Integer event parameters are -1 when absent or no number.
constexpr int32_t kNoArg = -1;

} // namespace

CUIParamController::CUIParamController() = default;

CUIParamController::~CUIParamController()
{
    // The destructor's body runs while the members still exist, so a gesture is given up before
    // its state goes away.
    abandonGesture();
}

CError* CUIParamController::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    isAxisZero_ = getAttrBool(CString("is-axis-zero"));
    isMinMaxEnabled_ = getAttrBool(CString("is-param-min-max-enabled"));
    useFirstElementReset_ = getAttrBool(CString("use-first-element-reset"));
    isVertical_ = getAttrBool(CString("is-vertical"));
    // A missing sensitivity means 1.0; one that is given is taken as it stands, 0 included.
    sensitivity_ = hasAttr(CString("sensitivity")) ? getAttrDouble(CString("sensitivity")) : 1.0;
    forcedMaster_.set(this, CString(), CString(), nullptr, CString("forced-master-controller"));
    settings_.set(this, CString(CGlobalSettings::kPath), CString(), nullptr, CString());
    settings_.required = true;
    client_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    if (CAudioInterfaceClient* client = client_.resolve())
        changeSet_.setInterfaceClient(client);
    // Set before the rate is read, as attrUpdateFps ignores values until then.
    isInitDone_ = true;
    if (hasAttr(CString("update-fps")))
        if (CError* err = setUpdateRate(getAttrInt(CString("update-fps"))))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParamController::attrUpdateFps(CAttrValue& value)
{
    // Read at the end of init; the surface's rate wins while one is bound.
    if (!isInitDone_ || surface_ != nullptr)
        return nullptr;
    if (CError* err = setUpdateRate(value.getInt(0)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Below 1 the timer is removed; otherwise an existing timer is retuned and a missing one created.
// Going from 30 to 60 thus keeps the same child and its listener.
CError* CUIParamController::setUpdateRate(int32_t fps)
{
    if (fps < 1) {
        // removeChild unlistens and forgets it.
        CObject::destroy(timer_);
        return nullptr;
    }
    if (timer_ != nullptr) {
        if (CError* err = timer_->setAttributeInt(CString("fps"), fps))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    CAttrMap attrs;
    attrs.get("fps").setInt(fps);
    CObject* timer = nullptr;
    if (CError* err =
            createChild(&timer, getAttrString(CString("timer-tag")), CString(kTimerName), false, &attrs, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    // Stored before listening, so that removeChild can recognise the timer and undo the
    // registration.
    timer_ = timer;
    listenObject(timer_->getFullName(), CString(CUpdateTimer::kTickEvent), CString("update-timer"));
    return nullptr;
}

void CUIParamController::removeChild(CObject* child)
{
    if (child == timer_ && timer_ != nullptr) {
        // The registration is keyed by the timer's full name, so it is undone before the base
        // class takes the child away.
        unlistenObject(timer_->getFullName(), CString(CUpdateTimer::kTickEvent));
        timer_ = nullptr;
    }
    CView::removeChild(child);
}

CGlobalSettings* CUIParamController::settings()
{
    return settings_.resolve();
}

void CUIParamController::clearPending()
{
    // Only the flags and the count are reset. Old values may stay in their slots, because a value
    // counts only while its flag is set.
    for (int32_t e = 0; e < pendingSet_.count(); ++e)
        pendingSet_[e] = 0;
    pendingCount_ = 0;
}

void CUIParamController::forgetDestroyedParams()
{
    // A dead token means the pointer may only be cleared, not followed. The same rule holds for
    // the three parameters checked here.
    if (master_ != nullptr && !masterAlive_.isAlive()) {
        // Its tracker drove the drag: the drag ends here.
        master_ = nullptr;
        masterAlive_ = CLiveToken::Ref();
        // The master is already null at this point, so ending the drag cannot reach the destroyed
        // object through it.
        endDrag();
    }
    if (countParam_ != nullptr && !countParamAlive_.isAlive()) {
        countParam_ = nullptr;
        countParamAlive_ = CLiveToken::Ref();
    }
    if (uiParam_ == nullptr || uiParamAlive_.isAlive())
        return;
    if (isChangeGroupOpen_) {
        // Its own bracket went with it; what it and linked members sent
        // stays one undo step.
        changeSet_.commit(CString());
        isChangeGroupOpen_ = false;
    }
    uiParam_ = nullptr;
    uiParamAlive_ = CLiveToken::Ref();
    // Waiting values belonged to the lost parameter; kept, they would be written to whichever one
    // lookUp binds next.
    clearPending();
    abandonGesture();
}

// Binds whatever is not bound yet and repeats the search on each call until it succeeds. Search
// errors are logged rather than returned; the result tells only whether the UI parameter is there,
// so a missing surface or count parameter does not stop an edit.
bool CUIParamController::lookUp()
{
    forgetDestroyedParams();
    if (surface_ == nullptr) {
        CObject* found = nullptr;
        CError::logAndRelease(findObjectByAttr(found, CString("control-surface"), false));
        // An object of another class is not kept, so the next call searches again.
        if (auto* surface = dynamic_cast<CControlSurfaceExtern*>(found)) {
            surface_ = surface;
            surfaceObject_ = found;
            CError::logAndRelease(setUpdateRate(found->getAttrInt(CString(CControlSurfaceExtern::kUpdateFpsAttr))));
        }
    }
    if (uiParam_ == nullptr) {
        CError::logAndRelease(findObjectByAttr(uiParam_, CString("ui-param"), false));
        isSecondComponent_ = uiParam_ != nullptr && uiParam_->getComponentCount() == 2;
        if (uiParam_ != nullptr)
            uiParamAlive_ = uiParam_->liveRef();
    }
    if (countParam_ == nullptr) {
        CError::logAndRelease(findObjectByAttr(countParam_, CString("ui-param-count"), false));
        if (countParam_ != nullptr)
            countParamAlive_ = countParam_->liveRef();
    }
    return uiParam_ != nullptr;
}

int32_t CUIParamController::getElementCount()
{
    forgetDestroyedParams();
    // A bound count parameter wins over the UI parameter's own element count; its value is
    // rounded, so 7.6 means 8 elements.
    if (countParam_ != nullptr)
        return int32_t(CAudioParamConverter::roundHalfAway(countParam_->getValue(0)[0]));
    return uiParam_ != nullptr ? uiParam_->getElementCount() : 0;
}

double CUIParamController::getNormValue(int32_t element)
{
    forgetDestroyedParams();
    return uiParam_ != nullptr ? uiParam_->getNormValue(element)[component()] : 0.0;
}

double CUIParamController::getValue(int32_t element)
{
    forgetDestroyedParams();
    return uiParam_ != nullptr ? uiParam_->getValue(element)[component()] : 0.0;
}

void CUIParamController::coverElements(uint32_t element, uint32_t count, uint32_t& first, int32_t& n)
{
    // A negative count becomes 0 here, since the unsigned casts below would turn it into a huge
    // one.
    const int32_t total = std::max(getElementCount(), 0);
    if (element == kAll || count == kAll) {
        first = 0;
        n = total;
        return;
    }
    // With 8 elements, a request for 4 from element 6 covers 2, and one from element 9 covers
    // none.
    first = element;
    // Elements beyond the parameter are left out.
    n = element >= uint32_t(total) ? 0 : int32_t(std::min<uint64_t>(count, uint64_t(total) - element));
}

// Gives the normalised value that scaling leaves in place. It follows uiParam_ without checking
// its token, so the caller must have done so, as onScale does through lookUp.
double CUIParamController::computeCentre()
{
    bool axisZero = isAxisZero_;
    // The parameter's own attribute overrides the controller's setting.
    if (uiParam_ != nullptr && uiParam_->hasAttr(CString("is-axis-zero")))
        axisZero = uiParam_->getAttrBool(CString("is-axis-zero"));
    if (axisZero) {
        CParamBridge* bridge = uiParam_ != nullptr ? uiParam_->getBridge() : nullptr;
        if (bridge == nullptr || !bridge->hasDescription())
            return 0.5;
        const int32_t c = bridge->getElementSize() >= 2 ? 1 : 0;
        // The fixed point is where a displayed 0 lies in the normalised range, taken from the
        // second component when elements have two or more.
        return bridge->toNorm(c, bridge->displayToPlain(c, 0.0));
    }
    const int32_t n = getElementCount();
    if (n < 1)
        return 0.5;
    // The bounds start reversed, so the first normalised value sets both. Values of 0.2 and 0.6
    // give a centre of 0.4; a single element is its own centre, and scaling leaves it where it is.
    double lo = 1.0;
    double hi = 0.0;
    for (int32_t e = 0; e < n; ++e) {
        const double v = getNormValue(e);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (lo + hi) / 2.0;
}

void CUIParamController::fillActiveGroups()
{
    // Cleared before the early returns, so groups from an earlier gesture cannot leak into this
    // one. An empty list is passed to the edit as null.
    activeGroups_.clear();
    if (!isMultiChangeActive_)
        return;
    CValueList* list = nullptr;
    CError::logAndRelease(findObjectByAttr(list, CString("active-audio-groups"), false));
    if (list == nullptr)
        return;
    CStringArray pieces;
    int32_t group = 0;
    for (const CString& item : list->getFullItems())
        if (parseActiveGroupItem(item, pieces, group))
            activeGroups_.add(group);
}

void CUIParamController::setReadoutTitle(const char* text)
{
    if (readout_ != nullptr)
        CError::logAndRelease(readout_->setAttribute(CString("title"), CString(text)));
}

void CUIParamController::setReadoutHidden(bool isHidden)
{
    // The parent is hidden rather than the readout, so everything placed around the text
    // disappears with it.
    if (readout_ != nullptr && readout_->getParent() != nullptr)
        CError::logAndRelease(readout_->getParent()->setAttributeInt(CString("is-hidden"), isHidden ? 1 : 0));
}

// --- events

CError* CUIParamController::onStartScale(CAttrMap& args)
{
    if (readout_ == nullptr)
        CError::logAndRelease(findObjectByAttr(readout_, CString("scale-readout"), false));
    // A new gesture starts at the neutral factor, whatever text the readout held before.
    setReadoutTitle("100%");
    setReadoutHidden(false);
    beginDrag(Mode::Scale, uint32_t(args.readInt("element", kNoArg)), uint32_t(args.readInt("element-count", kNoArg)),
              nullptr, false, false);
    return nullptr;
}

CError* CUIParamController::onAdvanceScale(CAttrMap& args)
{
    applyDrag(args.readBool("is-shift"), false, false);
    return nullptr;
}

CError* CUIParamController::onFinishScale()
{
    endDrag();
    setReadoutHidden(true);
    return nullptr;
}

CError* CUIParamController::onStartShift(CAttrMap& args)
{
    beginDrag(Mode::Shift, uint32_t(args.readInt("element", kNoArg)), uint32_t(args.readInt("element-count", kNoArg)),
              nullptr, false, false);
    return nullptr;
}

CError* CUIParamController::onAdvanceShift(CAttrMap& args)
{
    // The mode was chosen when the drag began, so both gestures can share one advance step.
    return onAdvanceScale(args);
}

CError* CUIParamController::onFinishShift()
{
    endDrag();
    return nullptr;
}

CError* CUIParamController::onScale(CAttrMap& args)
{
    // The code below uses the parameter unchecked and relies on this return.
    if (!lookUp())
        return nullptr;
    const double factor = args.readDouble("scale", 1.0);
    uint32_t first = 0;
    int32_t n = 0;
    coverElements(uint32_t(args.readInt("element", kNoArg)), uint32_t(args.readInt("element-count", kNoArg)), first, n);
    // Taken before the first write: the midpoint depends on the elements' values, so computing it
    // inside the loop would let it drift.
    const double centre = computeCentre();
    fillActiveGroups();
    uiParam_->beginEdit(false, CParamBridge::kNoMergeId, activeGroups_.isEmpty() ? nullptr : &activeGroups_, false);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = int32_t(first) + i;
        // With a centre of 0.4 and a factor of 2, an element at 0.6 goes to 0.8.
        setElement(e, (getNormValue(e) - centre) * factor + centre);
    }
    uiParam_->endEdit(false);
    return nullptr;
}

CError* CUIParamController::onUpdateTimer()
{
    // The parameter may have been destroyed since the last tick; this also drops the values
    // waiting for it.
    forgetDestroyedParams();
    if (CError* err = applyPending())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CUIParamController::applyPending()
{
    // The count lets an idle tick return without scanning the flags.
    if (pendingCount_ == 0 || uiParam_ == nullptr)
        return nullptr;
    for (int32_t e = 0; e < pendingSet_.count(); ++e) {
        if (pendingSet_[e] == 0)
            continue;
        pendingSet_[e] = 0;
        // Asked for only when a value is due, so a tick with nothing waiting opens no change
        // group.
        openChangeGroup();
        setElement(e, pendingValues_[e]);
    }
    pendingCount_ = 0;
    return nullptr;
}

// Keeps the latest value per element: two stores to element 5 before a tick lead to one write,
// with the second value.
void CUIParamController::storePending(uint32_t element, double value)
{
    const int32_t e = int32_t(element);
    if (e >= pendingSet_.count()) {
        const int32_t before = pendingSet_.count();
        pendingSet_.resize(e + 1);
        pendingValues_.resize(e + 1);
        // Added slots start unmarked, or applyPending would write values nobody stored. Storing
        // element 5 into an empty list clears flags 0 to 5 and then marks only 5.
        for (int32_t i = before; i <= e; ++i)
            pendingSet_[i] = 0;
    }
    // Counted on the first store only, so the count stays equal to the number of marked elements.
    if (pendingSet_[e] == 0) {
        pendingSet_[e] = 1;
        ++pendingCount_;
    }
    pendingValues_[e] = value;
}

} // namespace zel
