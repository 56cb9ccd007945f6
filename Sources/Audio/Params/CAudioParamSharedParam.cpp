#include "Audio/Params/CAudioParamSharedParam.h"

#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"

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
    if (owner == nullptr || (record != nullptr && record->sender == owner))
        return; // the owner's own write
    owner->pull();
}

CAudioParamCollector::CSharedParam::CSharedParam() = default;

CAudioParamCollector::CSharedParam::~CSharedParam()
{
    CUpdateNotifier::addListener(&data_, nullptr, 0);
    CUpdateNotifier::addListener(this, nullptr, 0);
}

void CAudioParamCollector::CSharedParam::bind(CAppData* store, const CString& recordName,
                                              CAudioParamCollector* collector, const CString& paramName)
{
    store_ = store;
    recordName_ = recordName;
    param_ = collector->getSharedParam(paramName);
    if (store_ == nullptr)
        return;

    CAudioParamLock guard;
    acquireParamLock(guard, param_, nullptr);
    noteDefaultText();
    CUpdateNotifier::addListener(this, collector, intptr_t(CAudioParamChangeNotice::keyOf(param_)));
    pullLocked(guard);
    data_.setOwner(this);
    CAppData::addListener(&data_, store_, recordName_);
    releaseParamLock(guard);
}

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
        defaultText_ = defaults.dataItems().getString(CAudioParamData::idFromValue(first));
    }
}

void CAudioParamCollector::CSharedParam::update(const CUpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (notice == nullptr || notice->sender == this)
        return; // set by `pull`
    const CAudioParam* param = notice->param;
    if (!hasLayout(param))
        return;
    const CAudioParamStorage& values = param->currentValues();
    if (values.groupCount() < 1 || values.elementCount(0) < 1)
        return;

    const CAudioParamInfo& info = *param->getDefinition();
    const double first = values.value(0, 0, 0);
    bool stored = true;
    switch (info.dataType) {
    case ParamDataType::kFloat:
        if (const CAudioParamConverter* converter = firstConverter(info))
            stored = CAppData::storeString(store_, recordName_,
                                           converter->valueToText(info, 0, nullptr, ParamTextMode::kNormal, first),
                                           this);
        break;
    case ParamDataType::kRaw:
        stored = store_->storeData(recordName_, values.dataItems().getRaw(CAudioParamData::idFromValue(first)), this,
                                   CAppData::kTypeData);
        break;
    case ParamDataType::kString:
        stored = CAppData::storeString(store_, recordName_,
                                       values.dataItems().getString(CAudioParamData::idFromValue(first)), this);
        break;
    }
    // A change the settings folder did not take does not hold: the
    // parameter shows what is stored again (the store lists the refusal
    // for the user).
    if (!stored)
        pull();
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
        if (bytes.size() > 0)
            param_->setRaw(0, 0, bytes, this, &guard, {});
        break;
    }
    case ParamDataType::kString:
        param_->setString(0, 0, CAppData::readString(store_, recordName_, defaultText_), this, &guard, {});
        break;
    }
}

} // namespace zel
