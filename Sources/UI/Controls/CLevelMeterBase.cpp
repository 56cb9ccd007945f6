/*
 * Combines what the listeners measure into summary texts, per-channel texts and a table of
 * thresholds. init reads the attributes and initChilds attaches the listeners, of which the first
 * is the one whose values are read. A finished listener update arrives in onListenerUpdateDone,
 * which fills the value list and then publishes the combined peak and level. Parameters are
 * remembered by pointer when they register, and their updates change the band layout, the channel
 * display or the thresholds. Freezing runs from an event down to the listeners, and a group change
 * undoes it.
 */
#include "UI/Controls/CLevelMeterBase.h"

#include "Core/CAttrValue.h"
#include "Core/CLog.h"
#include "Core/CStringArray.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zel {

namespace {

constexpr char kBandLayoutParam[] = "ui-param-corr-freqs";
constexpr char kShowAllChannelsParam[] = "ui-param-show-all-channels";
constexpr char kThresholdParam[] = "ui-param-threshold";
constexpr char kThresholdEnabledParam[] = "ui-param-threshold-enabled";
constexpr size_t kMaxFormattedChars = 31;

// The surround weight of a channel name; 0 leaves the channel out.
double surroundWeight(const CString& name)
{
    // Lower case first, so "LFE", "Lfe" and "lfe" are treated alike.
    std::string lower = name.toStdString();
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "lfe")
        return 0.0;
    if (lower == "ls" || lower == "rs")
        return CLevelMeterBase::kSurroundWeight;
    // Names not listed above count fully, and so does the empty name of a channel beyond the name
    // list.
    return 1.0;
}

} // namespace

CLevelMeterBase::CLevelMeterBase() = default;

CLevelMeterBase::~CLevelMeterBase() = default;

void CLevelMeterBase::bindMeterEntries(CClassInfo& info)
{
    ZEL_BIND_ATTR(info, CLevelMeterBase, "accept-single-band", attrAcceptSingleBand);
    ZEL_BIND_EVENT_ARGS(info, CLevelMeterBase, "freeze", onFreeze);
    ZEL_BIND_EVENT(info, CLevelMeterBase, "group-change", onGroupChange);
}

// Scans the text by hand because formatValue passes snprintf exactly one double: a second
// conversion, or one of another type, would read an argument that is not there. "%5.1f dB" passes
// with one conversion; "%d" and "%*f" stop at the letter check, and "100%%" fails with none.
bool CLevelMeterBase::isValidFormat(const CString& format)
{
    const std::string text = format.toStdString();
    int conversions = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        ++i;
        if (i < text.size() && text[i] == '%')
            continue;
        while (i < text.size() && std::strchr("-+ #0", text[i]) != nullptr)
            ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i;
        }
        // "%lf" means the same as "%f" for a double; "L" would ask for a long double and is
        // refused below.
        if (i < text.size() && text[i] == 'l')
            ++i;
        if (i >= text.size() || std::strchr("fFeEgGaA", text[i]) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// The format must have passed isValidFormat, since it goes to snprintf as it is. With "%1.2f",
// -0.004 first becomes "-0.00" and then "0.00"; -300 gives "-inf".
CString CLevelMeterBase::formatValue(const CString& format, double value)
{
    if (value < kMinShownDb)
        return CString("-inf");
    char text[kMaxFormattedChars + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.narrowCopy().c_str(), value);
#pragma GCC diagnostic pop
    // A negative zero loses its sign ("-0.00" -> "0.00").
    if (text[0] == '-' && text[1] != '\0' && std::strspn(text + 1, "0.") == std::strlen(text + 1))
        return CString(text + 1);
    return CString(text);
}

CError* CLevelMeterBase::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    groupSelector_.set(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector_.required = true;
    groupSelector_.listen(CString(CUIParamGroupSource::kGroupChangeEvent), CString("group-change"));
    singleBand_ = getAttrInt(CString("accept-single-band"));
    alwaysShowAllChannels_ = getAttrBool(CString("is-always-show-all-channels"));
    exportPeaks_ = getAttrBool(CString("is-export-peaks"));
    inverted_ = getAttrBool(CString("is-inverted"));
    multibandDisplay_ = getAttrBool(CString("is-multiband-display"));
    rawData_ = getAttrBool(CString("is-raw-data"));
    surroundCombo_ = getAttrBool(CString("is-surround-combo"));
    // Only whether the attribute is filled counts here; the values come from the threshold
    // parameter.
    thresholdsEnabled_ = !getAttrString(CString("threshold-bridge")).isEmpty();
    thresholdInverse_ = getAttrBool(CString("is-threshold-inverse"));
    zeroBase_ = getAttrBool(CString("is-zerobase"));
    outFormat_ = getAttrString(CString("out-format"));
    if (!isValidFormat(outFormat_)) {
        logWithName(("Level meter: out-format '" + outFormat_.toStdString() + "' replaced by " + kDefaultFormat).c_str());
        outFormat_ = CString(kDefaultFormat);
    }
    // When the attribute is set, onUIParamUpdate leaves this value alone.
    showAllChannels_ = alwaysShowAllChannels_;
    outValueList_.set(this, CString(), CString(), nullptr, CString("out-value-list"));
    return nullptr;
}

CError* CLevelMeterBase::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // The listeners have to exist before refreshThresholds, which takes the channel groups from
    // the first one.
    if (CError* err = initListeners(this))
        return CError::add(err, ZEL_HERE, getFullName());
    if (getAttrBool(CString("use-channel-routing"))) {
        if (CError* err = findObjectByAttr(channelNames_, CString("audio-channels-names"), true))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    refreshThresholds();
    if (listeners_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CLevelMeterBase_initChilds_NoListener At least one listener object is required.");
    // The layout parameter may have registered already; its element count is applied now that
    // there are listeners to take it.
    if (bandLayoutParam_ != nullptr) {
        if (CError* err = applyBandLayout())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CLevelMeterBase::detachFromParent()
{
    // Switches off the object that asked for the freeze, as the meter is about to leave the tree.
    // An error can only be logged, there being no return value for it.
    if (CObject* source = freezeSource_.resolve()) {
        if (CError* err = source->setAttributeInt(CString("is-active"), 0))
            CError::logAndRelease(err);
    }
    CView::detachFromParent();
}

int32_t CLevelMeterBase::selectedGroup()
{
    CParamGroupSelector* selector = groupSelector_.resolve();
    return selector != nullptr ? selector->getGroupIndex() : 0;
}

void CLevelMeterBase::onUIParamRegistered(CUIParam* param)
{
    // Only the pointers are kept; onUIParamUpdate tells the parameters apart by comparing them.
    const CString& name = param->getName();
    if (name == CString(kBandLayoutParam))
        bandLayoutParam_ = param;
    else if (name == CString(kShowAllChannelsParam))
        showAllChannelsParam_ = param;
    else if (name == CString(kThresholdParam))
        thresholdParam_ = param;
    else if (name == CString(kThresholdEnabledParam))
        thresholdEnabledParam_ = param;
}

CError* CLevelMeterBase::applyBandLayout()
{
    // Callers check that the parameter is set. Its elements are bands in a multiband display,
    // where the count is fixed until the listener's next reset, and channels otherwise.
    const int32_t n = bandLayoutParam_->getElementCount();
    for (CLevelMeterListener* listener : listeners_) {
        if (multibandDisplay_)
            listener->setBandCount(n, true);
        else
            listener->setChannelCount(n);
    }
    refreshThresholds();
    return nullptr;
}

CError* CLevelMeterBase::onUIParamUpdate(CUIParam* param, int32_t, int32_t)
{
    if (param == nullptr)
        return nullptr;
    if (param == bandLayoutParam_) {
        if (CError* err = applyBandLayout())
            return CError::add(err, ZEL_HERE, getFullName());
    } else if (param == showAllChannelsParam_) {
        if (!alwaysShowAllChannels_)
            showAllChannels_ = param->getValue(0).v[0] >= 0.5;
    } else if (param == thresholdParam_ || param == thresholdEnabledParam_) {
        refreshThresholds();
    }
    return nullptr;
}

CError* CLevelMeterBase::exportChannelValues()
{
    CValueList* list = outValueList_.resolve();
    if (list == nullptr || listeners_.isEmpty())
        return nullptr;
    const CLevelMeterListener* first = listeners_[0];
    const CArray<int32_t, 8>& groups = first->getChannelGroups();
    CStringArray items;
    for (int32_t i = 0; i < first->getChannelCount(); ++i) {
        double value = 0.0;
        bool found = first->getChannelValue(i, exportPeaks_, value);
        // An inactive channel shows the first active channel of its group.
        if (!found && i < groups.count()) {
            // Groups {0, 0, 1} with channel 1 inactive and channel 0 active: item 1 repeats the
            // value of channel 0.
            for (int32_t j = 0; j < first->getChannelCount() && j < groups.count() && !found; ++j) {
                if (j != i && groups[j] == groups[i])
                    found = first->getChannelValue(j, exportPeaks_, value);
            }
        }
        // A channel without a value still adds an empty item, so item i stays channel i.
        items.add(found ? formatValue(outFormat_, value) : CString());
    }
    if (CError* err = list->setValues(items))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Runs after an update of whichever listener, but reads only the first. In rms mode two channels
// at 0.5 give 0.25 + 0.25 = 0.5, divided by 2 is 0.25, whose root is 0.5, shown with "%1.2f" as
// "-6.02"; the other modes average the levels directly.
CError* CLevelMeterBase::onListenerUpdateDone(int32_t)
{
    if (CError* err = exportChannelValues())
        return CError::add(err, ZEL_HERE, getFullName());
    if (listeners_.isEmpty())
        return nullptr;
    const CLevelMeterListener* first = listeners_[0];
    double sum = 0.0;
    double peak = 0.0;
    int32_t taken = 0;
    const bool rms = levelMode_ == CLevelComboMode::rms;
    for (int32_t i = 0; i < first->getChannelCount(); ++i) {
        double weight = 1.0;
        if (surroundCombo_ && channelNames_ != nullptr) {
            weight = surroundWeight(i < channelNames_->getCount() ? channelNames_->getShownItem(i) : CString());
            if (weight == 0.0)
                continue;
        }
        double p = 0.0;
        double l = 0.0;
        if (!first->combineChannel(i, p, l))
            continue;
        // The first channel taken sets the start value; a start of 0 would win over positive peaks
        // in min mode.
        if (taken == 0)
            peak = p;
        else
            peak = peakMode_ == CLevelComboMode::min ? std::min(peak, p) : std::max(peak, p);
        sum += rms ? l * l * weight : l;
        ++taken;
    }
    // With no channel taken both results stay 0, which levelToDb turns into -300 and formatValue
    // into "-inf"; with raw data they are published as 0.
    if (taken > 0) {
        sum /= taken;
        if (rms)
            sum = std::sqrt(sum);
    }
    sumPeak_ = rawData_ ? peak : levelToDb(peak);
    sumLevel_ = rawData_ ? sum : levelToDb(sum);
    if (CError* err = publish(kSumPeakAttr, formatValue(outFormat_, sumPeak_)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = publish(kSumValueAttr, formatValue(outFormat_, sumLevel_)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLevelMeterBase::publish(const char* attr, const CString& text)
{
    // An unchanged text is not stored again: what follows it (a caption's
    // title) is told only of changes.
    const CString name(attr);
    CAttrValue* current = findAttr(name);
    if (current != nullptr && current->getString() == text)
        return nullptr;
    return setAttribute(name, text);
}

void CLevelMeterBase::onChannelGroupsChanged()
{
    refreshThresholds();
}

void CLevelMeterBase::refreshThresholds()
{
    if (!thresholdsEnabled_ || listeners_.isEmpty())
        return;
    // Emptied before the checks below, so that a threshold switched off leaves no entries behind,
    // and the view is redrawn in that case too.
    thresholds_.clear();
    invalidate();
    // A negative singleBand_ accepts all bands; the threshold then comes from element 0.
    const int32_t element = std::max(0, singleBand_);
    if (thresholdEnabledParam_ != nullptr && thresholdEnabledParam_->getValue(element).v[0] < 0.5)
        return;
    // Without the threshold parameter there is nothing to read.
    if (thresholdParam_ == nullptr)
        return;
    currentThreshold_ = 0;
    const int32_t selected = selectedGroup();
    const CParamBridge* bridge = thresholdParam_->getBridge();
    // Under a single-group bridge with an active parameter, the current threshold stays at entry 0
    // whatever group is selected.
    const bool singleGroup = bridge != nullptr && thresholdParam_->isActive() && bridge->isSingleGroup();
    const CArray<int32_t, 8>& groups = listeners_[0]->getChannelGroups();
    for (int32_t k = 0; k < groups.count(); ++k) {
        // Read in the channel's own group. With the inverse flag a parameter text of "-12" is kept
        // as 12.
        double value = thresholdParam_->getValueText(element, 0, groups[k]).toDouble();
        if (thresholdInverse_)
            value = -value;
        thresholds_[k] = value;
        // Of several channels in the selected group the last one counts.
        if (groups[k] == selected && !singleGroup)
            currentThreshold_ = k;
    }
}

CError* CLevelMeterBase::attrAcceptSingleBand(CAttrValue& value)
{
    // The threshold is read from the element of the accepted band, so a new band needs a new
    // table.
    singleBand_ = value.getInt(0);
    refreshThresholds();
    return nullptr;
}

CError* CLevelMeterBase::onFreeze(CAttrMap& args)
{
    CAttrValue* source = args.findValue("source");
    freezeSource_.set(this, source != nullptr ? source->getString() : CString(), CString(), nullptr, CString());
    CAttrValue* state = args.findValue("state");
    // Without a "state" argument the event freezes; only a state that reads as false lets the
    // listeners go on.
    const bool frozen = state == nullptr || !state->getBool(false);
    for (CLevelMeterListener* listener : listeners_)
        listener->setFrozen(frozen);
    return nullptr;
}

CError* CLevelMeterBase::onGroupChange()
{
    if (CObject* source = freezeSource_.resolve()) {
        if (CError* err = source->setAttributeInt(CString("is-active"), 0))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // Thawing also resets the listeners, so levels of the former group do not stay on show;
    // listeners that are not frozen are left as they are.
    for (CLevelMeterListener* listener : listeners_)
        listener->setFrozen(false);
    refreshThresholds();
    return nullptr;
}

} // namespace zel
