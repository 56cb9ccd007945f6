/*
 * Keeps a parameter and an application-data record in step, both ways. A parameter change reaches
 * CSharedParam::update, which only enters the object in CSharedChanges; when the collector
 * delivers the queued notification, recordWrite collects the values and all records are stored
 * together. A record change reaches CDataListener::update, which pulls the text or bytes into the
 * parameter. Writes in both directions carry the shared parameter as sender, and both listeners
 * drop their own, which keeps a change from circling.
 */
#include "Audio/Params/CAudioParamSharedParam.h"

#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"

#include <vector>

namespace zel {

namespace {

// The converter of component 0, or null for a definition without one.
const CAudioParamConverter* firstConverter(const CAudioParamInfo& info)
{
    return info.converters.isEmpty() ? nullptr : info.converters[0];
}

// Whether the parameter has a definition and its values a layout.
bool hasLayout(const CAudioParam* param)
{
    return param->getDefinition() != nullptr && param->currentValues().isLayoutValid();
}

} // namespace

void CAudioParamCollector::CSharedParam::CDataListener::update(const CUpdateRecord* record)
{
    CSharedParam* owner = getOwner();
    // A null record names no sender, so it counts as a foreign write and leads to a pull.
    if (owner == nullptr || (record != nullptr && record->sender == owner))
        return; // the owner's own write
    owner->pull();
}

CAudioParamCollector::CSharedParam::CSharedParam() = default;

CAudioParamCollector::CSharedParam::~CSharedParam()
{
    // The pending list holds plain pointers, so this object has to leave it before it dies.
    // Without a store it was never entered, as update returns early then.
    if (collector_ != nullptr && store_ != nullptr)
        collector_->sharedChanges().remove(this);
    // Passing a null notifier detaches the listener.
    CUpdateNotifier::addListener(&data_, nullptr, 0);
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CAudioParamCollector::CSharedParam::bind(CAppData* store, const CString& recordName,
                                              CAudioParamCollector* collector, const CString& paramName)
{
    store_ = store;
    collector_ = collector;
    recordName_ = recordName;
    param_ = collector->getSharedParam(paramName);
    // Without a store the parameter is still known to getParam, but nothing is followed in either
    // direction.
    if (store_ == nullptr)
        return;

    // Held from here to the end, so the parameter cannot change between noting its default,
    // following it and setting it from the record.
    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    // Must come before the pull, which falls back on this text when the record is missing.
    noteDefaultText();
    CUpdateNotifier::addListener(this, collector, intptr_t(CAudioParamChangeNotice::keyOf(param_)));
    pullLocked(guard);
    // The owner is set before the listener is attached, because an update without an owner is
    // dropped.
    data_.setOwner(this);
    CAppData::addListener(&data_, store_, recordName_);
    releaseParamLock(guard);
}

// Makes the default text in the same form recordWrite stores, so that pullLocked can read either
// one the same way. Raw data and a float without a converter leave it empty.
void CAudioParamCollector::CSharedParam::noteDefaultText()
{
    if (!hasLayout(param_))
        return;
    const CAudioParamInfo& info = *param_->getDefinition();
    const CAudioParamStorage& defaults = param_->defaultValues();
    const double first = defaults.value(0, 0, 0);
    if (info.dataType == ParamDataType::kFloat) {
        if (const CAudioParamConverter* converter = firstConverter(info))
            defaultText_ = converter->valueToText(info, 0, nullptr, ParamTextMode::kNormal, first);
    } else if (info.dataType == ParamDataType::kString) {
        // For strings the numeric value is not the content but leads to an id, under which the
        // text lies among the data items.
        defaultText_ = defaults.dataItems().getString(CAudioParamData::idFromValue(first));
    }
}

void CAudioParamCollector::CSharedParam::update(const CUpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (notice == nullptr || notice->sender == this || store_ == nullptr)
        return; // set by `pull`
    // Nothing is stored yet: this runs inside the change, and other parameters of the same section
    // may still follow.
    if (hasLayout(notice->param))
        collector_->sharedChanges().add(this);
}

// Runs after the change itself, so it takes the parameter's lock and reads the value as it is now.
// Several changes within one section thus end in one write of the last value.
bool CAudioParamCollector::CSharedParam::recordWrite(CAppData::CRecordWrite& write)
{
    if (param_ == nullptr || store_ == nullptr)
        return false;
    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    if (!hasLayout(param_))
        return false;
    const CAudioParamStorage& values = param_->currentValues();
    // Only element 0 of group 0 is mirrored, so both must exist before they are read.
    if (values.groupCount() < 1 || values.elementCount(0) < 1)
        return false;
    const CAudioParamInfo& info = *param_->getDefinition();
    const double first = values.value(0, 0, 0);
    switch (info.dataType) {
    case ParamDataType::kFloat: {
        const CAudioParamConverter* converter = firstConverter(info);
        return converter != nullptr &&
               CAppData::stringWrite(store_, recordName_,
                                     converter->valueToText(info, 0, nullptr, ParamTextMode::kNormal, first), this,
                                     write);
    }
    case ParamDataType::kRaw:
        // The last field is the sender, by which CDataListener::update recognises this object's
        // own write.
        write = CAppData::CRecordWrite{store_, recordName_,
                                       values.dataItems().getRaw(CAudioParamData::idFromValue(first)),
                                       CAppData::kTypeData, this};
        return true;
    case ParamDataType::kString:
        return CAppData::stringWrite(store_, recordName_,
                                     values.dataItems().getString(CAudioParamData::idFromValue(first)), this, write);
    }
    return false;
}

void CAudioParamCollector::CSharedParam::pull()
{
    if (param_ == nullptr || store_ == nullptr)
        return;
    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    pullLocked(guard);
    releaseParamLock(guard);
}

// The caller holds the parameter's lock and passes its guard, which is handed on to the setters.
// `this` goes along as originator, so the resulting notice is ignored by update and not stored
// back.
void CAudioParamCollector::CSharedParam::pullLocked(const CAudioParamLock& guard)
{
    if (!hasLayout(param_))
        return;
    const CAudioParamInfo& info = *param_->getDefinition();
    switch (info.dataType) {
    case ParamDataType::kFloat: {
        const CAudioParamConverter* converter = firstConverter(info);
        if (converter == nullptr)
            return;
        // The converter reports here whether it understood the text; a text it refuses leaves the
        // current value in place.
        bool accepted = false;
        const double value =
            converter->textToValue(info, 0, CAppData::readString(store_, recordName_, defaultText_), &accepted);
        if (accepted)
            param_->setValue(0, value, this, &guard);
        break;
    }
    case ParamDataType::kRaw: {
        CBuffer bytes;
        store_->readData(recordName_, bytes, CAppData::kTypeData, false);
        // There is no default for raw data, so a missing or empty record changes nothing.
        if (bytes.size() > 0)
            param_->setRaw(0, 0, bytes, this, &guard, {});
        break;
    }
    case ParamDataType::kString:
        param_->setString(0, 0, CAppData::readString(store_, recordName_, defaultText_), this, &guard, {});
        break;
    }
}

// --- the changes of one update section

CAudioParamCollector::CSharedChanges::~CSharedChanges()
{
    // The collector may still have a notification queued for this listener, which must not arrive
    // once it is gone.
    collector_.cancelNotifications(this);
}

// Enters each shared parameter once and queues one notification per batch: adding A, B and A again
// leaves A and B pending, and only the first A queues.
void CAudioParamCollector::CSharedChanges::add(CSharedParam* shared)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (CSharedParam* pending : pending_)
            if (pending == shared)
                return;
        first = pending_.isEmpty();
        pending_.add(shared);
    }
    // Called after mutex_ has been released, so the collector is not entered while it is held.
    if (first)
        collector_.queueNotification(this, 0, 0.0);
}

void CAudioParamCollector::CSharedChanges::remove(CSharedParam* shared)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes backwards, so removing an entry does not shift those still to be checked.
    for (int32_t i = pending_.count() - 1; i >= 0; --i)
        if (pending_[i] == shared)
            pending_.removeAt(i);
}

void CAudioParamCollector::CSharedChanges::onQueuedNotification(uint32_t /*id*/, double /*value*/)
{
    CArray<CSharedParam*, 4> changed;
    {
        // The batch is copied and the list emptied under the mutex, while the storing runs without
        // it. A parameter that changes meanwhile finds the list empty and queues a new
        // notification.
        std::lock_guard<std::mutex> lock(mutex_);
        changed = pending_;
        pending_.clear();
    }
    std::vector<CAppData::CRecordWrite> writes;
    CArray<CSharedParam*, 4> written;
    for (CSharedParam* shared : changed) {
        CAppData::CRecordWrite write;
        // A parameter with nothing to store joins neither list, so it is not pulled back either if
        // the store refuses the batch.
        if (!shared->recordWrite(write))
            continue;
        writes.push_back(std::move(write));
        written.add(shared);
    }
    // A change that does not hold shows what is stored again, now that
    // every listener has heard of it.
    if (!CAppData::storeTogether(writes))
        for (CSharedParam* shared : written)
            shared->pull();
}

} // namespace zel
