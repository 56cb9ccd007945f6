#pragma once
// Main thread only.
//
// "ui:min-max": a published value range, "min" .. "max", with the
// presentation settings "scale-power" and "is-log", for whoever shows it
// (the level meter's scale). It draws nothing; readers take the four values
// after "min-max-ready" (end of `initChilds`) and on each "min-max-update",
// raised on every change of the range or of "scale-power".
//
// The range comes from the attributes "min" and "max", or from child UI
// parameters:
//   "ui-param-min" and "ui-param-max"   the display value of each (both must
//                                       be active, else the range is 0 .. 0)
//   "ui-param-param-min-max"            the whole display range of that
//                                       parameter's bridge, whatever its value
// The range parameter, when present, makes the other two irrelevant; with
// only one of the pair present the parameters never move the range.
//
// A value counts as changed when it differs by more than a relative
// 2.2204461e-16 (a NaN always does); a text without a number counts as 0.0.

#include "Core/CObject.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CUIParam;

class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:min-max";
    static constexpr char kReadyEvent[] = "min-max-ready";
    static constexpr char kUpdateEvent[] = "min-max-update";
    static constexpr char kMinParamName[] = "ui-param-min";
    static constexpr char kMaxParamName[] = "ui-param-max";
    static constexpr char kRangeParamName[] = "ui-param-param-min-max";

    CMinMax() = default;
    ~CMinMax() override = default;

    // The object's init, then "is-log".
    CError* init() override;
    // The object's initChilds, then "min-max-ready".
    CError* initChilds() override;

    // --- update handler (direct mode)
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrMin(CAttrValue& value);
    virtual CError* attrMax(CAttrValue& value);
    virtual CError* attrScalePower(CAttrValue& value);

    double getMin() const { return min_; }
    double getMax() const { return max_; }
    double getScalePower() const { return scalePower_; }
    bool isLog() const { return isLog_; }

    static CObject* create() { return new CMinMax(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CMinMax, "min", attrMin);
        ZEL_BIND_ATTR(info, CMinMax, "max", attrMax);
        ZEL_BIND_ATTR(info, CMinMax, "scale-power", attrScalePower);
    }

private:
    // Stores a setter's value into `field` when it changed, with the update
    // event.
    CError* storeSetting(double& field, CAttrValue& value);
    // The range from the child parameters; stored with the update event when
    // it changed.
    CError* recompute();
    // The activity flag of the field that holds the parameter, or null.
    bool* activityFlagOf(CUIParam* param);

    // Fields in record order.
    bool isLog_ = false;
    bool minActive_ = false;
    bool maxActive_ = false;
    bool rangeActive_ = false;
    double min_ = 0.0;
    double max_ = 0.0;
    double scalePower_ = 0.0;
    CUIParam* minParam_ = nullptr; // not owned: children
    CUIParam* maxParam_ = nullptr;
    CUIParam* rangeParam_ = nullptr;
};

} // namespace zel
