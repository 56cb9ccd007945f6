/*
 * Keeps a local copy of one audio parameter in step with the audio side and answers queries from
 * it without sending anything. attrParam opens the listen, onParamInfo brings the description, and
 * onParamValues fills the storage and raises the change event; the bridge's own writes end in
 * onParamValues too, so both sources share one path. Until a description has come, values are
 * ignored and queries return fixed fallbacks. A query maps the group, reads the storage and, where
 * a converted form is wanted, passes the number through the component's converter.
 */
#include "UI/Params/CParamBridge.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CBuffer.h"
#include "Other/CParamMessageReader.h"

#include <algorithm>

namespace zel {

namespace {

// The converter text mode of a mode argument: below 1 the normal form.
ParamTextMode textMode(int32_t mode)
{
    // Modes -1 and 0 both become 0, while 2 stays 2.
    return ParamTextMode(mode < 1 ? 0 : mode);
}

} // namespace

CParamBridge::CParamBridge() = default;

CParamBridge::~CParamBridge()
{
    // Frees memory only; the listen and a held undo action are given back in uninit, which needs
    // the client reference.
    delete description_;
}

CError* CParamBridge::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    client_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    client_.required = true;
    return nullptr;
}

void CParamBridge::uninit()
{
    // Both ids were issued by the client, so they are handed back before the reference is reset.
    // Without a client they are just forgotten.
    if (CAudioInterfaceClient* client = client_.resolve()) {
        if (listenId_ != kNoId)
            client->unlistenParam(listenId_);
        if (undoId_ != kNoId)
            client->removeUndoData(undoId_);
    }
    listenId_ = kNoId;
    undoId_ = kNoId;
    client_.reset();
    CObject::uninit();
}

// --- the parameter and its description

void CParamBridge::dropDescription()
{
    delete description_;
    description_ = nullptr;
    // The values go with the description, since their layout and converters come from it.
    storage_.clear();
}

CError* CParamBridge::attrParam(CAttrValue& value)
{
    const CString name = value.getString();
    // The old listen ends before another starts, so at most one is open. Its id is cleared even
    // when no client is found.
    if (listenId_ != kNoId) {
        if (CAudioInterfaceClient* client = client_.get())
            client->unlistenParam(listenId_);
        listenId_ = kNoId;
    }
    // The old parameter's values must not stand for the new one's.
    dropDescription();
    if (name.isEmpty())
        return nullptr;
    if (CAudioInterfaceClient* client = client_.get()) {
        const uint32_t id = client->listenParam(name, this);
        // The client answers 0 when no listen was made; storing kNoId lets later checks test a
        // single value.
        listenId_ = id != 0 ? id : kNoId;
    }
    return nullptr;
}

CError* CParamBridge::onParamInfo(CParamMessageReader& reader)
{
    bool hasDescription = false;
    if (CError* error = reader.readFlag(hasDescription))
        return CError::add(error, ZEL_HERE, getFullName());
    // Having no description is a regular message, not an error.
    if (!hasDescription) {
        dropDescription();
        return nullptr;
    }
    // After a failed read neither a partial description nor the old values stay in use.
    if (CError* error = CAudioParamInfo::create(description_, reader)) {
        dropDescription();
        return CError::add(error, ZEL_HERE, getFullName());
    }
    // Values of another layout are refused by the storage's changes, so they
    // would stay on show; the new description starts from none.
    const CAudioParamLayout layout = description_->getLayout();
    // A new description of the same layout keeps the values already held.
    if (!storage_.isLayoutValid() || storage_.layout() != layout)
        storage_.resetLayout(layout);
    return nullptr;
}

void CParamBridge::onParamValues(const CAudioParamChange& change)
{
    if (description_ == nullptr || change.layout != description_->getLayout())
        return;
    // Applied before the event is raised, so a handler that queries the bridge sees the new
    // values.
    storage_.applyChange(change);
    CAttrMap args;
    args.get("group").setInt(change.group);
    args.get("element-offset").setInt(change.firstElement);
    args.get("element-count").setInt(change.elementCount);
    args.get("is-replacing").setBool(change.setCount);
    CError::logAndRelease(raiseEvent(CString(kParamChangeEvent), args));
}

CError* CParamBridge::onReset(CAttrMap& args)
{
    const int32_t group = args.get("group").getInt(0);
    const int32_t element = args.get("element").getInt(0);
    // Absent, empty or not a number: none.
    CAttrValue* given = args.findValue("undo-id");
    // The cast below turns -1 into 0xFFFFFFFF, which is kNoId, so a missing id reads as "no action
    // named".
    const int32_t undoId = given != nullptr && !given->isEmpty() ? given->getInt(-1) : -1;
    resetValues(group, element, uint32_t(undoId), args.get("do-create-undo").getBool(false),
                args.get("use-first-element").getBool(false));
    return nullptr;
}

// --- queries

int32_t CParamBridge::getElementCount(int32_t group) const
{
    if (description_ == nullptr)
        return 0;
    return storage_.elementCount(mapGroup(group));
}

int32_t CParamBridge::getNormValues(int32_t group, int32_t element, CUIParamValue& out) const
{
    // The full element size is returned even when it exceeds the record: with six components, four
    // are converted and 6 comes back.
    const int32_t size = getValues(group, element, out);
    const int32_t n = std::min(size, CUIParamValue::kComponents);
    for (int32_t k = 0; k < n; ++k)
        out.v[k] = toNorm(k, out.v[k]);
    return size;
}

double CParamBridge::getDefaultValue(int32_t element, int32_t component) const
{
    // The read below passes group -1, which holds no elements, so the storage answers with
    // defaults.
    if (description_ == nullptr || component < 0 || component >= storage_.layout().elementSize)
        return 0.0;
    // The storage's fallback rule: element e's defaults, element 0's when
    // there are fewer.
    return storage_.element(-1, element)[component];
}

double CParamBridge::getNormDefaultValue(int32_t element, int32_t component) const
{
    // Without a description the middle of the range is returned, where toNorm alone would give
    // 0.0.
    if (description_ == nullptr)
        return 0.5;
    return toNorm(component, getDefaultValue(element, component));
}

CString CParamBridge::getValueText(int32_t group, int32_t element, int32_t component, int32_t mode) const
{
    if (description_ == nullptr || component < 0 || component >= description_->elementSize)
        return CString();
    // Reads the storage directly instead of a four-component record, so component 5 of a
    // six-component parameter has a text too.
    return valueToText(component, mode, elementValues(mapGroup(group), element)[component]);
}

const CBuffer& CParamBridge::getElementData(int32_t group, int32_t element, int32_t component) const
{
    // The data list's empty buffer stands for none.
    if (description_ == nullptr || component < 0 || component >= description_->elementSize)
        return storage_.dataItems().getRaw(CAudioParamData::kNoItem);
    // The stored double is taken as an item id here, not as a quantity.
    const double id = elementValues(mapGroup(group), element)[component];
    return storage_.dataItems().getRaw(CAudioParamData::idFromValue(id));
}

// --- converter shortcuts

const CAudioParamConverter* CParamBridge::converterOf(int32_t component) const
{
    // Null covers both a missing description and a component out of range, so the shortcuts need
    // one test before they dereference description_.
    if (description_ == nullptr || component < 0 || component >= description_->converters.count())
        return nullptr;
    return description_->converters[component];
}

double CParamBridge::fromNorm(int32_t component, double norm) const
{
    const CAudioParamConverter* converter = converterOf(component);
    return converter != nullptr ? converter->normToPlain(*description_, component, norm) : 0.0;
}

double CParamBridge::toNorm(int32_t component, double plain) const
{
    const CAudioParamConverter* converter = converterOf(component);
    return converter != nullptr ? converter->plainToNorm(*description_, component, plain) : 0.0;
}

double CParamBridge::normToDisplay(int32_t component, double norm) const
{
    const CAudioParamConverter* converter = converterOf(component);
    return converter != nullptr ? converter->normToDisplay(*description_, component, norm) : 0.0;
}

double CParamBridge::displayToPlain(int32_t component, double display) const
{
    const CAudioParamConverter* converter = converterOf(component);
    if (converter == nullptr)
        return 0.0;
    // Goes by way of the normalised form: display to normalised, then normalised to plain.
    return converter->normToPlain(*description_, component,
                                  converter->displayToNorm(*description_, component, display));
}

double CParamBridge::textToValue(int32_t component, const CString& text, bool* ok) const
{
    // Cleared first, so a component without a converter counts as a refused text.
    if (ok != nullptr)
        *ok = false;
    const CAudioParamConverter* converter = converterOf(component);
    return converter != nullptr ? converter->textToValue(*description_, component, text, ok) : 0.0;
}

CString CParamBridge::valueToText(int32_t component, int32_t mode, double plain) const
{
    const CAudioParamConverter* converter = converterOf(component);
    if (converter == nullptr)
        return CString();
    // The data list goes along because a string parameter's value is only an item id, whose text
    // is kept there.
    return converter->valueToText(*description_, component, &storage_.dataItems(), textMode(mode), plain);
}

CString CParamBridge::normToText(int32_t component, int32_t mode, double norm) const
{
    return valueToText(component, mode, fromNorm(component, norm));
}

} // namespace zel
