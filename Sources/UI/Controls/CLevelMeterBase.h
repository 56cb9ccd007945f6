#pragma once
// Main thread only.
//
// The view base of the level meters (no tag of its own): it reads the meter
// attributes, attaches its listener children (CLevelMeterListener),
// publishes the first listener's channels combined as "sum-peak" and
// "sum-value" after every listener update, optionally exports one formatted
// value per channel into the value list "out-value-list", keeps a threshold
// per channel from the parameter "ui-param-threshold", and lets "freeze"
// suspend the listeners until the next "group-change".
//
// Across channels the summary level is always an average (a weighted power
// average in "rms" mode: with "is-surround-combo" an "LFE" channel is left
// out and "Ls"/"Rs" count 1.41); "combo-mode" and "combo-mode-peak" combine
// the bands within a channel. "out-format" must hold exactly one floating
// conversion; any other format is replaced by "%1.2f" with a log line.

#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/Controls/CLevelMeterListenerOwner.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CParamGroupSelector;
class CUIParam;
class CValueList;

class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    static constexpr char kDefaultFormat[] = "%1.2f";
    // Values below this are shown as "-inf".
    static constexpr double kMinShownDb = -222.1;
    static constexpr double kSurroundWeight = 1.41;
    static constexpr char kSumPeakAttr[] = "sum-peak";
    static constexpr char kSumValueAttr[] = "sum-value";

    CLevelMeterBase();
    ~CLevelMeterBase() override;

    CError* init() override;
    CError* initChilds() override;
    void detachFromParent() override;

    // --- virtual operations after those of CView, in this order
    void onUIParamRegistered(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;
    CError* onListenerUpdateDone(int32_t listener) override;
    bool isInverted() override { return inverted_; }
    bool isMultibandDisplay() override { return multibandDisplay_; }
    bool isRawData() override { return rawData_; }
    bool isZeroBase() override { return zeroBase_; }
    // Refreshes the thresholds.
    void onChannelGroupsChanged() override;
    virtual CError* attrAcceptSingleBand(CAttrValue& value);
    virtual CError* onFreeze(CAttrMap& args);
    virtual CError* onGroupChange();

    // The base's entries of a creatable meter's binding.
    static void bindMeterEntries(CClassInfo& info);

    // A value as published: "-inf" below kMinShownDb, else `format`, without
    // the sign of a negative zero.
    static CString formatValue(const CString& format, double value);
    // Whether `format` holds exactly one floating conversion (flags, width
    // and precision allowed) and otherwise only text and "%%".
    static bool isValidFormat(const CString& format);

    double getSumPeak() const { return sumPeak_; }
    double getSumLevel() const { return sumLevel_; }
    const CTreeMap<int32_t, double>& getThresholds() const { return thresholds_; }
    int32_t getCurrentThreshold() const { return currentThreshold_; }

protected:
    // Fills the threshold table from the threshold parameter.
    void refreshThresholds();
    CError* exportChannelValues();
    CError* applyBandLayout();
    int32_t selectedGroup();
    // Sets the attribute to the text unless it holds that text already.
    CError* publish(const char* attr, const CString& text);

    bool inverted_ = false;
    bool multibandDisplay_ = false;
    bool rawData_ = false;
    bool zeroBase_ = false;
    bool exportPeaks_ = false;
    bool surroundCombo_ = false;
    bool alwaysShowAllChannels_ = false;
    bool thresholdInverse_ = false;
    bool thresholdsEnabled_ = false;
    CString outFormat_;
    CTarget<CParamGroupSelector*> groupSelector_;
    CTarget<CValueList*> outValueList_;
    CValueList* channelNames_ = nullptr;
    CTarget<CObject*> freezeSource_;
    CUIParam* bandLayoutParam_ = nullptr;
    CUIParam* showAllChannelsParam_ = nullptr;
    CUIParam* thresholdParam_ = nullptr;
    CUIParam* thresholdEnabledParam_ = nullptr;
    CTreeMap<int32_t, double> thresholds_;
    int32_t currentThreshold_ = 0;
    double sumPeak_ = -300.0;
    double sumLevel_ = -300.0;
};

} // namespace zel
