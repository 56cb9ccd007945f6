/*
 * Presents one element of a shared parameter to the host as a single normalized value. Host writes
 * come in through setNormalizedValue, which converts them to plain units and sets the parameter;
 * changes made elsewhere arrive in update, which re-reads the element and queues a notification
 * that onQueuedNotification passes to the bridge. init has to find the collector and the parameter
 * first. Without a converter, the conversions fall back to 0.5 or empty text, and a host write
 * only stores the value.
 */
#include "Audio/Wrapper/CAudioExtParam.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Wrapper/CAudioExtParamHostBridge.h"
#include "Core/CArray.h"
#include "Core/CError.h"

#include <algorithm>

namespace zel {

namespace {

// A comparison with NaN is false, so NaN takes the same branch as negative values; 1.2 becomes
// 1.0.
double clampUnit(double value)
{
    // NaN becomes 0: a host value that is no number must not reach a parameter.
    return value >= 0.0 ? std::min(value, 1.0) : 0.0;
}

} // namespace

CAudioExtParam::CAudioExtParam() = default;

CAudioExtParam::~CAudioExtParam()
{
    CUpdateNotifier::addListener(this, nullptr, 0);
}

CError* CAudioExtParam::init()
{
    if (CError* e = CObject::init())
        return CError::add(e, ZEL_HERE);
    collector_ = nullptr;
    param_ = nullptr;
    if (CError* e = findObjectByAttr(collector_, CString("param-collector"), true))
        return CError::add(e, ZEL_HERE, getFullName());
    extName_ = getAttrString(CString("ext-name"));
    if (extName_.isEmpty() || extName_.length() > uint32_t(kMaxNameLength))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                           extName_);
    element_ = getAttrInt(CString("element-index"));
    group_ = getAttrInt(CString("group"));
    param_ = collector_->getSharedParam(getAttrString(CString("param-name")));
    // Listening starts before the first read, so a change between the two steps still reaches
    // update.
    CUpdateNotifier::addListener(this, collector_, CAudioParamChangeNotice::keyOf(param_));
    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    if (definition() != nullptr)
        refreshFromParam();
    releaseParamLock(guard);
    return nullptr;
}

void CAudioExtParam::uninit()
{
    CUpdateNotifier::addListener(this, nullptr, 0);
    // Queued values refer to this object, so they are withdrawn before it is torn down.
    if (collector_ != nullptr)
        collector_->cancelNotifications(this);
    bridge_ = nullptr;
    CObject::uninit();
}

void CAudioExtParam::linkHost(CAudioExtParamHostBridge* bridge, uint32_t hostId)
{
    hostId_ = hostId;
    bridge_ = bridge;
}

const CAudioParamInfo* CAudioExtParam::definition() const
{
    return param_ != nullptr ? param_->getDefinition() : nullptr;
}

const CAudioParamConverter* CAudioExtParam::converter() const
{
    const CAudioParamInfo* info = definition();
    return info != nullptr && info->converters.count() > 0 ? info->converters[0] : nullptr;
}

// Group -1 addresses the defaults. param_ is not tested here: callers first obtain a converter,
// which exists only when param_ is set.
double CAudioExtParam::defaultPlain(int32_t element) const
{
    const double* value = param_->currentValues().element(-1, element);
    return value != nullptr ? *value : 0.0;
}

void CAudioExtParam::refreshFromParam()
{
    const CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return;
    // An element the parameter does not hold reads as 0.0 in plain units, which is then mapped
    // like a real value.
    const double* value = param_->currentValues().element(group_, element_);
    normalized_ = cvt->plainToNorm(*definition(), 0, value != nullptr ? *value : 0.0);
    if (bridge_ != nullptr)
        collector_->queueNotification(this, hostId_, normalized_);
}

void CAudioExtParam::setNormalizedValue(double value)
{
    if (param_ == nullptr)
        return;
    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    normalized_ = clampUnit(value);
    const CAudioParamConverter* cvt = converter();
    if (cvt != nullptr && group_ >= 0 && element_ >= 0) {
        const CAudioParamInfo& info = *definition();
        const CAudioParamStorage& current = param_->currentValues();
        const int32_t held = group_ < current.groupCount() ? current.elementCount(group_) : 0;
        CAudioParamChange change;
        change.group = group_;
        // Starts no later than the first missing element, so the change leaves no gap. With 3 held
        // and element_ at 5, it starts at 3 and spans 3 elements; with element_ at 1, it starts at
        // 1 and spans one.
        change.firstElement = std::min(element_, held);
        change.elementCount = element_ - change.firstElement + 1;
        change.originator = this;
        change.layout = info.getLayout();
        // The shape is checked before any memory is sized from it.
        if (change.hasValidShape() && !change.layout.holdsItems()) {
            // Elements from the first up to ours: defaults for the missing
            // ones, then ours (its further components kept as they are).
            const int32_t size = change.layout.elementSize;
            // Holds the components of the whole run in element order. For a run from 3 to 5 with a
            // size of 2 that is six doubles, and ours begins at index 4.
            CArray<double, 8> values;
            for (int32_t e = change.firstElement; e <= element_; ++e) {
                const double* source = current.element(e < held ? group_ : -1, e);
                for (int32_t k = 0; k < size; ++k)
                    values.add(source != nullptr ? source[k] : 0.0);
            }
            // Clamped as well: the ends of the host range are the ends of
            // the parameter's range exactly, whatever the mapping's rounding.
            values[(element_ - change.firstElement) * size] =
                CAudioParamConverter::clamp(info, 0, cvt->normToPlain(info, 0, normalized_));
            // Points into the local array, which lives only until the end of this block.
            change.values = values.data();
            param_->setValues(change, &guard, {});
        }
    }
    releaseParamLock(guard);
}

double CAudioExtParam::getDefaultNormalizedValue() const
{
    const CAudioParamConverter* cvt = converter();
    return cvt != nullptr ? cvt->plainToNorm(*definition(), 0, defaultPlain(element_)) : 0.5;
}

CString CAudioExtParam::getUnits() const
{
    const CAudioParamConverter* cvt = converter();
    return cvt != nullptr ? cvt->getLabel() : CString();
}

CString CAudioExtParam::getValueText(double normalized) const
{
    const CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return CString();
    const CAudioParamInfo& info = *definition();
    const double plain = cvt->normToPlain(info, 0, clampUnit(normalized));
    return cvt->valueToText(info, 0, nullptr, ParamTextMode::kCompact, plain);
}

double CAudioExtParam::parseValueText(const CString& text) const
{
    const CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return 0.5;
    const CAudioParamInfo& info = *definition();
    bool ok = false;
    double plain = cvt->textToValue(info, 0, text, &ok);
    // Unreadable text yields the parameter's default rather than an error.
    if (!ok)
        plain = defaultPlain(element_);
    return cvt->plainToNorm(info, 0, plain);
}

void CAudioExtParam::update(const CUpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (notice == nullptr || notice->param != param_)
        return;
    const CAudioParamChange& change = notice->change;
    // A change to every group refreshes even when this object sent it. Otherwise its own changes
    // are skipped, since normalized_ already holds the host's value, and so are other groups and
    // elements. A first element of 2 with a count of 3 covers 2 to 4; the sum is widened to 64
    // bits so that it cannot overflow.
    if (!change.isEveryGroup()) {
        const bool inRun = element_ >= change.firstElement &&
                           int64_t(element_) < int64_t(change.firstElement) + change.elementCount;
        if (notice->sender == this || change.group != group_ || !inRun)
            return;
    }
    refreshFromParam();
}

void CAudioExtParam::onQueuedNotification(uint32_t id, double value)
{
    // Tested again because the value was queued earlier and uninit may have cleared the bridge
    // since.
    if (bridge_ != nullptr)
        bridge_->setHostParam(id, value);
}

} // namespace zel
