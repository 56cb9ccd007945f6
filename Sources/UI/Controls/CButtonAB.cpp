/*
 * Drives a two-sided toggle whose state is the flag isA_. A mouse release and a parameter update
 * both end in setABState, which stores the side, reports a change only when asked to, and then
 * lets showSide bring view states and letter colours into line. Only the release asks for that
 * report; updates and repaints pass notify as false, so a value that came from the parameter is
 * not written back to it. init registers the parameter and finds the plug-in control, and
 * initChilds later finds the letters and shows the first side.
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CUIParam.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Views/CView.h"

#include <cmath>

namespace zel {

CButtonAB::CButtonAB() = default;

CButtonAB::~CButtonAB()
{
    copyButton_.reset();
}

CError* CButtonAB::init()
{
    if (CError* err = CButton::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // A missing A/B parameter leaves the button enabled (a present but
    // inactive one disables it: `followAbActivity`).
    tolerateAbsent_ = true;
    // The id is kept so that updateActiveState can tell this parameter's updates from those of the
    // button's other parameter.
    abParamId_ = registerUIParam(CString(kAbParamPath), /*countsForActivity=*/true);
    copyButton_.set(this, CString(), CString(), nullptr, CString(kCopyButtonPathAttr));
    // The copy button may not exist yet. Its ready event is then forwarded as "copy-button-ready",
    // which ends in onCopyButtonReady; an empty path means there is no companion to wait for.
    if (copyButton_.resolve() == nullptr) {
        const CString& path = getAttrString(CString(kCopyButtonPathAttr));
        if (!path.isEmpty())
            listenObject(expandPath(path), CString(CView::kViewReadyEvent), CString(kCopyButtonReadyEvent));
    }
    if (CError* err = findObjectChecked(pluginControl_, CString(kPluginControlPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::initChilds()
{
    if (CError* err = CButton::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(labels_, CString(".labels")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(labelA_, CString(".labels.a")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(labelB_, CString(".labels.b")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = followAbActivity())
        return CError::add(err, ZEL_HERE, getFullName());
    // Passing the stored side makes this a pure repaint: nothing differs, so neither the parameter
    // nor the plug-in control is touched.
    if (CError* err = setABState(isA_, /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::onUIParamActivityChanged(bool active)
{
    if (CError* err = CButton::onUIParamActivityChanged(active))
        return CError::add(err, ZEL_HERE, getFullName());
    // Runs after the base handler, so a disable caused by the A/B parameter is applied last.
    if (CError* err = followAbActivity())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::followAbActivity()
{
    CUIParam* param = getRegisteredUIParam(abParamId_);
    // This method only ever disables. Once the parameter is active again it returns here and does
    // not enable the button itself.
    if (param == nullptr || param->isActive())
        return nullptr;
    if (CError* err = setDisabled(true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::setABState(bool isA, bool notify)
{
    CError* abError = nullptr;
    if (isA != isA_) {
        // Stored before the write, so if the write comes back as an update, that update finds the
        // side unchanged. Going from A to B writes 1.0, which reads back as B.
        isA_ = isA;
        if (notify) {
            // The parameter skips the write itself while it is not attached.
            if (isUIParamActive())
                if (CUIParam* param = getRegisteredUIParam(abParamId_))
                    param->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(isA ? 0.0 : 1.0));
            if (pluginControl_ != nullptr)
                abError = pluginControl_->runEvent(CString(CPluginControl::kAbEvent));
        }
    }
    // Shown even when "on-ab" failed: the side is stored already.
    CError* shown = showSide();
    if (abError != nullptr) {
        // One error can be returned, and the one from "on-ab" takes precedence, so the other is
        // released here.
        CError::release(shown);
        return CError::add(abError, ZEL_HERE, getFullName());
    }
    if (shown != nullptr)
        return CError::add(shown, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::showSide()
{
    const CString state(kBState);
    // Resolved on each call, because the companion can appear late; while it is absent only this
    // button gets the state.
    CButton* copy = copyButton_.resolve();
    for (CButton* button : {static_cast<CButton*>(this), copy}) {
        if (button == nullptr)
            continue;
        CError* err = isA_ ? button->unsetState(state, false) : button->setState(state, false);
        if (err != nullptr)
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // The letters are null until initChilds has found them. The view states above are already set
    // by then.
    if (labelA_ == nullptr || labelB_ == nullptr)
        return nullptr;
    const CString active(kActiveColor);
    const CString inactive(kInactiveColor);
    if (CError* err = labelA_->setAttribute(CString("color"), isA_ ? active : inactive))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = labelB_->setAttribute(CString("color"), isA_ ? inactive : active))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::onMouseRelease(CAttrMap& args)
{
    // The swap precedes the base release, whose "mouse-release" command may destroy the button. A
    // cancelled press keeps the side, because onMouseCancel calls release directly and not this
    // handler.
    if (CError* err = setABState(!isA_, /*notify=*/true))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = CButton::onMouseRelease(args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::updateActiveState(const CUIParamUpdate& update)
{
    if (CError* err = CButton::updateActiveState(update))
        return CError::add(err, ZEL_HERE, getFullName());
    if (update.id != abParamId_)
        return nullptr;
    CUIParam* param = getRegisteredUIParam(abParamId_);
    if (param == nullptr)
        return nullptr;
    // std::round rounds halves away from zero: 0.5 is side B.
    const double rounded = std::round(param->getValue(0, CUIParam::kCurrentGroup)[0]);
    // Any value that does not round to zero is side B: 0.4 gives A, while 1 and 2 give B.
    if (CError* err = setABState(rounded == 0.0, /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The base also calls this when the pointer leaves or re-enters during a press, so the letters
// follow the visible pushed look, not just the press and the release.
CError* CButtonAB::onPushedChanged(bool pushed)
{
    if (CError* err = CButton::onPushedChanged(pushed))
        return CError::add(err, ZEL_HERE, getFullName());
    if (labels_ == nullptr || labelA_ == nullptr || labelB_ == nullptr)
        return nullptr;
    const CString border(pushed ? kPushedBorder : "");
    for (CView* label : {labelA_, labelB_})
        if (CError* err = label->setAttribute(CString("outer-border"), border))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::onCopyButtonReady()
{
    if (CError* err = setABState(isA_, /*notify=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
