/*
 * Keeps a display range in min_ and max_, fed by attributes or by registered parameters, and
 * raises the update event when it changes. Registration sorts parameters by name into a min/max
 * pair or a single range parameter; activation, deactivation and value updates then lead to
 * recompute, which derives the range afresh. Attribute writes go through storeSetting instead, and
 * once a range parameter or a full pair is registered, the next recompute replaces the min and max
 * they set.
 */
#include "UI/Params/CMinMax.h"

#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"

#include <cmath>

namespace zel {

namespace {

// Differs by more than the relative tolerance; a NaN on either side counts
// as a change.
bool isChanged(double now, double before)
{
    // The negated <= is what makes a NaN count as a change, since comparing with NaN is false. Two
    // zeros give 0 <= 0, unchanged; 100 and 100.5 differ by 0.5 against about 4.5e-14, changed.
    return !(std::fabs(now - before) <= (std::fabs(now) + std::fabs(before)) * 2.2204461e-16);
}

// Display value of element 0 of a parameter of the pair; 0.0 without a
// bridge.
double displayValueOf(CUIParam* param)
{
    if (param->getBridge() == nullptr)
        return 0.0;
    return param->normToDisplay(0, param->getNormValue(0, CUIParam::kCurrentGroup).v[0]);
}

} // namespace

CError* CMinMax::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    isLog_ = getAttrBool("is-log");
    return nullptr;
}

CError* CMinMax::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    // Raised only after the base class has set up the children without an error.
    if (CError* error = raiseEvent(CString(kReadyEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- update handler

void CMinMax::onUIParamRegistered(CUIParam* param)
{
    // Parameters with other names are ignored, and a later one with the same name replaces the
    // earlier.
    const CString name = param->getName();
    if (name == CString(kMinParamName))
        minParam_ = param;
    else if (name == CString(kMaxParamName))
        maxParam_ = param;
    else if (name == CString(kRangeParamName))
        rangeParam_ = param;
}

bool* CMinMax::activityFlagOf(CUIParam* param)
{
    if (param == nullptr)
        return nullptr;
    if (param == minParam_)
        return &minActive_;
    if (param == maxParam_)
        return &maxActive_;
    if (param == rangeParam_)
        return &rangeActive_;
    return nullptr;
}

void CMinMax::onUIParamActivated(CUIParam* param)
{
    // The flag must be set before recompute, which reads it to decide whether the parameters
    // count.
    if (bool* flag = activityFlagOf(param))
        *flag = true;
    // This handler returns nothing, so an error ends in the log instead of going to the caller.
    CError::logAndRelease(recompute());
}

void CMinMax::onUIParamDeactivated(CUIParam* param)
{
    if (bool* flag = activityFlagOf(param))
        *flag = false;
    CError::logAndRelease(recompute());
}

CError* CMinMax::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    if (CError* error = recompute())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- attributes

CError* CMinMax::attrMin(CAttrValue& value)
{
    return storeSetting(min_, value);
}

CError* CMinMax::attrMax(CAttrValue& value)
{
    return storeSetting(max_, value);
}

CError* CMinMax::attrScalePower(CAttrValue& value)
{
    return storeSetting(scalePower_, value);
}

CError* CMinMax::storeSetting(double& field, CAttrValue& value)
{
    const double now = value.getDouble(0.0);
    // Writing an equal value raises no event; setting both min and max to new values raises one
    // for each.
    if (!isChanged(now, field))
        return nullptr;
    field = now;
    if (CError* error = raiseEvent(CString(kUpdateEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- the range from the parameters

CError* CMinMax::recompute()
{
    // A registered source that is inactive, or a range parameter without a bridge, leaves both at
    // 0.0, so the range falls back to 0..0.
    double newMin = 0.0;
    double newMax = 0.0;
    // The range parameter wins over the pair. Its range is what its bridge shows for the
    // normalized ends 0 and 1, whatever its current value; the pair gives its two current values.
    if (rangeParam_ != nullptr) {
        CParamBridge* bridge = rangeParam_->getBridge();
        if (rangeActive_ && bridge != nullptr) {
            newMin = bridge->normToDisplay(0, 0.0);
            newMax = bridge->normToDisplay(0, 1.0);
        }
    } else if (minParam_ != nullptr && maxParam_ != nullptr) {
        if (minActive_ && maxActive_) {
            newMin = displayValueOf(minParam_);
            newMax = displayValueOf(maxParam_);
        }
    } else {
        // Without a range parameter or a full pair, the values set by attributes stay.
        return nullptr;
    }
    if (!isChanged(newMin, min_) && !isChanged(newMax, max_))
        return nullptr;
    // Both ends are stored before the single event, so a handler never sees a new min beside an
    // old max.
    min_ = newMin;
    max_ = newMax;
    if (CError* error = raiseEvent(CString(kUpdateEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
