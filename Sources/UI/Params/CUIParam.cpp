/*
 * Ties one value, held by a bridge, a shared attribute or the object's own attribute, to the
 * parent that handles its updates. `init` resolves the source and registers with the handler
 * before reporting activity; `initChilds` then starts listening to the bridge and sends the first
 * notification. Later changes come in through attribute setters and events and leave through
 * `notifyHandler`, where the range 0, 0 stands for everything. Many of the queries run `isActive`
 * first, so a plain read can itself make the handler hear of an activity change.
 */
#include "UI/Params/CUIParam.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CSharedAttribute.h"
#include "UI/Params/CUIParamGroupSource.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <algorithm>

namespace zel {

CUIParam::CUIParam() = default;
CUIParam::~CUIParam() = default;

// --- set-up

CError* CUIParam::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    updateOnAnyGroup_ = getAttrBool("is-update-on-any-group");
    simple_ = getAttrBool("is-simple-attr");
    simpleMin_ = 0.0;
    simpleMax_ = 1.0;
    // The range attributes are read only for a simple parameter. A missing "simple-max-value"
    // leaves the maximum at 1.0.
    if (simple_) {
        simpleMin_ = getAttrDouble("simple-min-value");
        if (hasAttr("simple-max-value"))
            simpleMax_ = getAttrDouble("simple-max-value");
    }

    // The rest of `init` calls the handler without a null check, so a parent of the wrong kind has
    // to end the set-up here.
    handler_ = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (handler_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    // A shared attribute takes precedence: "bridge", "element" and "group-selector" are then not
    // read, and `bridge_` stays null.
    const CString& sharedName = getAttrString("shared-attribute");
    if (!sharedName.isEmpty()) {
        sharedAttribute_ = dynamic_cast<CSharedAttribute*>(findObject(sharedName));
        if (sharedAttribute_ == nullptr)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                               sharedName);
        active_ = true;
    } else {
        if (CError* error = findObjectByAttr(bridge_, "bridge", false))
            return CError::add(error, ZEL_HERE, getFullName());
        elementOffset_ = getAttrInt("element");
        // Provisional, for what the handler sees during registration. Afterwards the value is
        // replaced by whether the bridge has its description.
        active_ = bridge_ != nullptr;
        followGroupSelector();
    }

    if (CError* error = handler_->performRegisterUIParam(this))
        return CError::add(error, ZEL_HERE, getFullName());
    if (bridge_ != nullptr) {
        active_ = bridge_->hasDescription();
        if (CError* error = tellActivity())
            return CError::add(error, ZEL_HERE, getFullName());
    } else if (sharedAttribute_ != nullptr) {
        // A parameter that has only "is-simple-attr" gets no activity call here. It is still
        // inactive, and the first query that runs `isActive` turns it on and reports it.
        if (CError* error = handler_->activateUIParam(this))
            return CError::add(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// A number such as "3" fixes the group and no source is followed. Other text is looked up as an
// object; if that is no group source, or the text is empty, the group is 0.
void CUIParam::followGroupSelector()
{
    const CString& text = getAttrString("group-selector");
    bool fixed = false;
    const int32_t group = text.toInt(0, &fixed);
    if (fixed) {
        currentGroup_ = group;
        return;
    }
    CObject* found = text.isEmpty() ? nullptr : findObject(text);
    auto* source = dynamic_cast<CUIParamGroupSource*>(found);
    if (source == nullptr) {
        currentGroup_ = 0;
        return;
    }
    groupSource_ = found;
    // The index is fetched now because the event reports later changes only.
    currentGroup_ = source->getGroupIndex();
    listenObject(found->getFullName(), CString(CUIParamGroupSource::kGroupChangeEvent), CString("group-change"));
}

CError* CUIParam::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    if (bridge_ != nullptr)
        listenObject(bridge_->getFullName(), CString(CParamBridge::kParamChangeEvent),
                     CString(CParamBridge::kParamChangeEvent));
    // The ready event comes after the handler has taken the first notification; an error from the
    // handler keeps the event from being raised.
    if (CError* error = notifyHandler(0, 0))
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = raiseEvent(CString(kReadyEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CUIParam::uninit()
{
    // Clearing the pointer after leaving the handler turns later calls of `notifyHandler` and
    // `reportActivity` into no-ops.
    if (handler_ != nullptr)
        handler_->forgetUIParam(this);
    handler_ = nullptr;
    CObject::uninit();
}

// --- activity

CError* CUIParam::tellActivity()
{
    return active_ ? handler_->activateUIParam(this) : handler_->deactivateUIParam(this);
}

// For `isActive`, which returns a bool and has no way to pass an error on.
void CUIParam::reportActivity()
{
    if (handler_ != nullptr)
        CError::logAndRelease(tellActivity());
}

bool CUIParam::isActive()
{
    bool now = false;
    if (sharedAttribute_ != nullptr || simple_)
        now = true;
    else
        now = bridge_ != nullptr && elementOffset_ >= 0 && bridge_->hasDescription();
    // The handler is told only on a change. `active_` is stored before the report, so a handler
    // that queries the parameter from inside the call finds no change and does not start a second
    // report.
    if (now != active_) {
        active_ = now;
        reportActivity();
    }
    return now;
}

CError* CUIParam::notifyHandler(int32_t elementOffset, int32_t elementCount)
{
    if (handler_ == nullptr)
        return nullptr;
    if (CError* error = handler_->handleUIParam(this, elementOffset, elementCount))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- attributes and events

CError* CUIParam::attrBridge(CAttrValue&)
{
    // Before the object is initialised `init` reads it; a shared attribute
    // decides the mode.
    if (getStage() < kStagePostInitialised || sharedAttribute_ != nullptr)
        return nullptr;
    // The listener is removed by the old bridge's name, so this has to run before the pointer is
    // cleared.
    if (bridge_ != nullptr)
        unlistenObject(bridge_->getFullName(), CString(CParamBridge::kParamChangeEvent));
    bridge_ = nullptr;
    if (CError* error = findObjectByAttr(bridge_, "bridge", false))
        return CError::add(error, ZEL_HERE, getFullName());
    active_ = bridge_ != nullptr && bridge_->hasDescription();
    if (CError* error = tellActivity())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = notifyHandler(0, 0))
        return CError::add(error, ZEL_HERE, getFullName());
    if (bridge_ != nullptr)
        listenObject(bridge_->getFullName(), CString(CParamBridge::kParamChangeEvent),
                     CString(CParamBridge::kParamChangeEvent));
    return nullptr;
}

CError* CUIParam::attrElement(CAttrValue& value)
{
    if (getStage() < kStagePostInitialised)
        return nullptr;
    return setElementOffset(value.getInt(0));
}

CError* CUIParam::setElementOffset(int32_t offset)
{
    // Setting the same offset again sends nothing. In bridge mode, an offset set before `init` is
    // overwritten there by the "element" attribute.
    if (offset == elementOffset_)
        return nullptr;
    elementOffset_ = offset;
    return getStage() < kStagePostInitialised ? nullptr : notifyHandler(0, 0);
}

CError* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
    // Booleans are stored as digits so that the numeric queries can read them; `getValueText` then
    // returns "1" or "0" as well. The text is stored at any stage, and only the notification waits
    // for the load.
    const CString& text = value.getString();
    if (text == CString("true"))
        valueText_ = CString("1");
    else if (text == CString("false"))
        valueText_ = CString("0");
    else
        valueText_ = text;
    // The load's run: `initChilds` tells the handler.
    if (getStage() < kStagePostInitialised)
        return nullptr;
    return notifyHandler(0, 0);
}

CError* CUIParam::onGroupChange(CAttrMap& args)
{
    const int32_t index = args.get(CUIParamGroupSource::kIndexArg).getInt(-1);
    if (index == currentGroup_)
        return nullptr;
    currentGroup_ = index;
    // Called for its side effect: a change of activity reaches the handler before the value
    // notification does.
    isActive();
    return notifyHandler(0, 0);
}

CError* CUIParam::onParamChange(CAttrMap& args)
{
    const int32_t group = args.get("group").getInt(0);
    // With current group 2, a change in group 5 is dropped here, unless the parameter updates on
    // any group or the bridge has a single group.
    const bool concerns = group == CAudioParamChange::kEveryGroup || group == currentGroup_ || updateOnAnyGroup_ ||
        (bridge_ != nullptr && bridge_->isSingleGroup());
    if (!concerns)
        return nullptr;
    isActive();
    // A replacing change passes the count 0, as the notifications for a complete change do,
    // instead of its own element count.
    const int32_t count = args.get("is-replacing").getBool(false) ? 0 : args.get("element-count").getInt(0);
    // The offset is absolute within the bridge's parameter: the handler
    // decides whether the range concerns it.
    return notifyHandler(args.get("element-offset").getInt(0), count);
}

// --- queries

double CUIParam::valueNumber() const
{
    double value = 0.0;
    return CAudioParamConverter::parseNumber(valueText_, value) ? value : 0.0;
}

double CUIParam::simpleNorm(double value) const
{
    // Equal limits would divide by zero. With the range 20 to 120, 45 gives 25 / 100 = 0.25, and
    // 150 gives 1.3, which is clamped to 1.
    if (simpleMax_ == simpleMin_)
        return 0.0;
    const double norm = (value - simpleMin_) / (simpleMax_ - simpleMin_);
    return std::clamp(norm, 0.0, 1.0);
}

// The path `getValue` takes when its inline test fails. Without a bridge, element and group are
// ignored and the number is returned unscaled.
CUIParamValue CUIParam::readValue(int32_t element, int32_t group)
{
    CUIParamValue value;
    if (!isActive())
        return value;
    if (bridge_ != nullptr)
        bridge_->getValues(groupOf(group), elementOffset_ + element, value);
    else
        value.v[0] = valueNumber();
    return value;
}

CUIParamValue CUIParam::getNormValue(int32_t element, int32_t group)
{
    CUIParamValue value;
    if (!isActive())
        return value;
    // A bridge normalises by itself. Without one, only a simple parameter is scaled; a shared
    // attribute holding "45" without "is-simple-attr" returns 45.
    if (bridge_ != nullptr) {
        bridge_->getNormValues(groupOf(group), elementOffset_ + element, value);
        return value;
    }
    value.v[0] = valueNumber();
    if (simple_)
        value.v[0] = simpleNorm(value.v[0]);
    return value;
}

CString CUIParam::getValueText(int32_t element, int32_t mode, int32_t group, int32_t component)
{
    if (!isActive())
        return CString();
    if (bridge_ == nullptr)
        return valueText_;
    return bridge_->getValueText(groupOf(group), elementOffset_ + element, component, std::max(mode, 0));
}

int32_t CUIParam::getElementCount(int32_t group)
{
    if (!isActive())
        return 0;
    if (bridge_ == nullptr)
        return 1;
    // This is the bridge's full count, not reduced by the element offset: 8 elements with offset 3
    // still give 8.
    return bridge_->getElementCount(groupOf(group));
}

int32_t CUIParam::getComponentCount()
{
    if (!isActive())
        return 0;
    if (bridge_ == nullptr)
        return 1;
    return bridge_->getElementSize();
}

double CUIParam::getMinValue(int32_t component)
{
    // `simple_` is tested first because `isActive` is true for a simple parameter without a look
    // at the description. Past this line the bridge is known to have one, so `info` can be used.
    if (simple_ || bridge_ == nullptr || !isActive())
        return 0.0;
    const CAudioParamInfo* info = bridge_->getDescription();
    return component >= 0 && component < info->minValues.count() ? info->minValues[component] : 0.0;
}

double CUIParam::getMaxValue(int32_t component)
{
    // A simple parameter reports the normalised range 0 to 1, not its own "simple-min-value" and
    // "simple-max-value".
    if (simple_)
        return 1.0;
    if (bridge_ == nullptr || !isActive())
        return 0.0;
    const CAudioParamInfo* info = bridge_->getDescription();
    return component >= 0 && component < info->maxValues.count() ? info->maxValues[component] : 0.0;
}

double CUIParam::getDefaultValue(int32_t element, int32_t component)
{
    if (bridge_ == nullptr)
        return 0.0;
    return bridge_->getDefaultValue(elementOffset_ + element, component);
}

double CUIParam::getNormDefaultValue(int32_t element, int32_t component)
{
    if (bridge_ == nullptr)
        return 0.0;
    return bridge_->getNormDefaultValue(elementOffset_ + element, component);
}

CString CUIParam::getDefaultValueText(int32_t element, int32_t component, int32_t mode)
{
    if (bridge_ == nullptr)
        return CString();
    // The element goes in unshifted, since `getNormDefaultValue` adds the offset itself.
    return bridge_->normToText(component, mode, getNormDefaultValue(element, component));
}

const CBuffer* CUIParam::getElementData(int32_t element, int32_t component)
{
    if (!isActive() || bridge_ == nullptr)
        return nullptr;
    const int32_t index = elementOffset_ + element;
    // With offset 4, element 2 is index 6, which is null in a group of 6 elements. The result
    // otherwise points at the bridge's item; nothing is copied.
    if (index >= bridge_->getElementCount(currentGroup_))
        return nullptr;
    return &bridge_->getElementData(currentGroup_, index, component);
}

double CUIParam::displayToPlain(int32_t component, double display)
{
    return bridge_ != nullptr ? bridge_->displayToPlain(component, display) : 0.0;
}

double CUIParam::normToDisplay(int32_t component, double norm)
{
    return bridge_ != nullptr ? bridge_->normToDisplay(component, norm) : 0.0;
}

double CUIParam::displayToNorm(int32_t component, double display)
{
    // Goes by way of the plain value: display to plain, then plain to normalised.
    return bridge_ != nullptr ? bridge_->toNorm(component, bridge_->displayToPlain(component, display)) : 0.0;
}

} // namespace zel
