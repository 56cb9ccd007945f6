/*
 * Feeds a value list from audio-side sources chosen by a mode that is read once at set-up. `init`
 * parses the mode, links the interface client or group selector it needs and creates parameter
 * children. Those children report back through the handler callbacks, which keep one record per
 * parameter id and derive the ready flag from the records. Parameter updates, readiness changes, a
 * new group and changed attributes all meet in `rebuild`, which calls the base class's
 * `updateValues`; the client's count events reach that build through the base class's own event
 * handler.
 */
#include "UI/Params/CValueListAudio.h"

#include "Core/CError.h"
#include "Core/CLog.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CRoutingLabels.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamGroupSource.h"

namespace zel {

namespace {

struct CModeName {
    const char* text;
    int32_t number;
};

// The numbers must match the `Mode` enumerators, because `parseMode` casts them without a check:
// "audio-ins" gives 4, which is `Mode::kInputs`. The next table is tied to `RoutingLabelMode` in
// the same way.
constexpr CModeName kModes[] = {
    {"manual", 0},           {"audio-groups", 1},       {"audio-curgroup", 2}, {"audio-channels", 3},
    {"audio-ins", 4},        {"audio-min-max", 5},      {"audio-outs", 6},     {"audio-routing-labels", 7},
    {"audio-enum-value", 8}, {"audio-param-values", 9},
};

constexpr CModeName kRoutingLabelModes[] = {
    {"full", 0},
    {"active-channels", 1},
    {"active-channel-names", 2},
    {"active-in-channel-labels", 3},
    {"active-groups", 4},
    {"active-groups-with-channels", 5},
    {"active-group-per-channel", 6},
};

struct CParamName {
    const char* shortName;
    CValueListAudio::ParamId id;
};

constexpr CParamName kParamNames[] = {
    {"ui-param-grouping", CValueListAudio::kGrouping},
    {"ui-param-group-names", CValueListAudio::kGroupNames},
    {"ui-param-in-channel-names", CValueListAudio::kInChannelNames},
    {"ui-param-in-routing", CValueListAudio::kInRouting},
    {"ui-param-ms-pairs", CValueListAudio::kMsPairs},
    {"ui-param-sidechain", CValueListAudio::kSideChain},
    {"ui-param-channel-mute", CValueListAudio::kChannelMute},
    {"ui-param-value", CValueListAudio::kValue},
    {"ui-param-group-color", CValueListAudio::kGroupColor},
};

// On a miss `number` stays untouched and the parse functions return before writing their own
// result, so a caller's mode keeps its earlier value.
template<size_t N> bool lookUp(const CModeName (&table)[N], const CString& text, int32_t& number)
{
    for (const CModeName& entry : table)
        if (text == entry.text) {
            number = entry.number;
            return true;
        }
    return false;
}

int32_t textModeOf(const CString& formatId)
{
    if (formatId == "knob-circle")
        return CValueListAudio::kTextModeKnob;
    if (formatId == "automation-string" || formatId == "normal")
        return CValueListAudio::kTextModeNormal;
    return CValueListAudio::kTextModeNone;
}

} // namespace

CValueListAudio::CValueListAudio() = default;
CValueListAudio::~CValueListAudio() = default;

bool CValueListAudio::parseMode(const CString& text, Mode& mode)
{
    int32_t number = 0;
    if (!lookUp(kModes, text, number))
        return false;
    mode = Mode(number);
    return true;
}

bool CValueListAudio::parseRoutingLabelMode(const CString& text, RoutingLabelMode& mode)
{
    int32_t number = 0;
    if (!lookUp(kRoutingLabelModes, text, number))
        return false;
    mode = RoutingLabelMode(number);
    return true;
}

CValueListAudio::ParamId CValueListAudio::paramIdOf(const CString& shortName)
{
    for (const CParamName& entry : kParamNames)
        if (shortName == entry.shortName)
            return entry.id;
    return kNoParamId;
}

// --- set-up

CError* CValueListAudio::init()
{
    if (CError* error = CValueList::init())
        return CError::add(error, ZEL_HERE, getFullName());
    // There is no fallback mode: a text outside the table ends the set-up with an error.
    const CString& modeText = getAttrString("mode");
    if (!parseMode(modeText, mode_))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText);
    hideReserve_ = getAttrBool("is-hide-reserve");
    // The required ids must be in place before the children exist. A child's report checked
    // against an empty `requiredIds_` could make the list ready while other parameters are still
    // to come.
    if (CError* error = setUpMode())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = createParams())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CValueListAudio::uninit()
{
    groupSelector_.reset();
    interfaceClient_.reset();
    CValueList::uninit();
}

CError* CValueListAudio::setUpMode()
{
    switch (mode_) {
    case Mode::kCurrentGroup:
        requiredIds_.add(kGroupNames);
        connectGroupSelector();
        return nullptr;
    // `kValue` is not required here, because this mode can also write its numbers with
    // `numberFormat_` and no parameter. An unusable format is only logged, so the list still
    // initialises.
    case Mode::kMinMax:
        if (!numberFormat_.set(getAttrString("format")))
            logFormat("%s: unusable number format '%s'; its items stay empty", getFullName().toStdString().c_str(),
                      getAttrString("format").toStdString().c_str());
        maxValue_ = getAttrDouble("max-value");
        minValue_ = getAttrDouble("min-value");
        textMode_ = textModeOf(getAttrString("format-id"));
        return nullptr;
    case Mode::kEnumValue:
    case Mode::kParamValues:
        requiredIds_.add(kValue);
        return nullptr;
    case Mode::kGroups:
        requiredIds_.add(kGroupNames);
        return linkInterfaceClient(clientmsg::kUpdateGroupCount);
    case Mode::kChannels:
        return linkInterfaceClient(clientmsg::kUpdateInternalChannelCount);
    case Mode::kInputs:
    case Mode::kOutputs:
        return linkInterfaceClient(clientmsg::kUpdateIoChannelCounts);
    case Mode::kRoutingLabels: {
        // Linked without an event at first; the count listener is added below, once the label mode
        // has been accepted.
        if (CError* error = linkInterfaceClient(nullptr))
            return error;
        for (int32_t id : {kInRouting, kGroupNames, kInChannelNames, kGrouping})
            requiredIds_.add(id);
        const CString& labelText = getAttrString("routing-label-mode");
        if (!parseRoutingLabelMode(labelText, routingLabelMode_))
            return CError::add(
                nullptr, ZEL_HERE, getFullName(),
                "@zelstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label mode specified: %1",
                labelText);
        // In the label modes other than these two, a new current group reaches `onGroupChange` and
        // rebuilds the list.
        if (routingLabelMode_ != RoutingLabelMode::kActiveGroups &&
            routingLabelMode_ != RoutingLabelMode::kActiveGroupsWithChannels)
            connectGroupSelector();
        interfaceClient_.listen(CString(clientmsg::kUpdateIoChannelCounts), CString(kUpdateValuesEvent));
        return nullptr;
    }
    case Mode::kManual:
        return nullptr;
    }
    return nullptr;
}

CError* CValueListAudio::linkInterfaceClient(const char* event)
{
    interfaceClient_.set(this, CString(kInterfaceClientPath), CString(), nullptr, CString());
    interfaceClient_.required = true;
    // The client must be found already at this point; a null result fails the whole set-up instead
    // of waiting for a later resolve.
    if (interfaceClient_.resolve() == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client.");
    // The client's event is received as "update-values", which the base class binds to
    // `onUpdateValues`, so a count change needs no handler of its own.
    if (event != nullptr)
        interfaceClient_.listen(CString(event), CString(kUpdateValuesEvent));
    return nullptr;
}

CError* CValueListAudio::createParam(const char* name, const CString& bridge, bool withGroupSelector)
{
    CAttrMap preset;
    preset.get("bridge").setText(bridge);
    if (withGroupSelector)
        preset.get("group-selector").setText(getAttrString("group-selector"));
    CObject* child = nullptr;
    // The name is the key by which `paramIdOf` recognises the child on registration. A name
    // outside `kParamNames` would get no record, and its activity would not count.
    if (CError* error = createChild(&child, getAttrString("ui-param-tag"), CString(name), false, &preset, nullptr))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueListAudio::createParams()
{
    struct CChild {
        const char* name;
        const char* bridge;
    };
    switch (mode_) {
    case Mode::kGroups:
    case Mode::kCurrentGroup:
        return createParam("ui-param-group-names", CString("ui.group-names-bridge"), false);
    case Mode::kInputs:
        return createParam("ui-param-in-channel-names", CString("ui.in-channel-names-bridge"), false);
    case Mode::kMinMax:
    case Mode::kEnumValue:
    case Mode::kParamValues: {
        const CString& bridge = getAttrString("bridge");
        return bridge.isEmpty() ? nullptr : createParam("ui-param-value", bridge, true);
    }
    case Mode::kRoutingLabels: {
        // These four must stay in step with the ids `setUpMode` requires. A required id without a
        // child gets no record, and each activity report would then leave `ready_` false.
        static constexpr CChild kRequired[] = {
            {"ui-param-in-channel-names", "ui.in-channel-names-bridge"},
            {"ui-param-group-names", "ui.group-names-bridge"},
            {"ui-param-grouping", "ui.grouping-bridge"},
            {"ui-param-in-routing", "ui.in-routing-bridge"},
        };
        static constexpr CChild kOptional[] = {
            {"ui-param-ms-pairs", "ui.ms-pairs-bridge"},
            {"ui-param-sidechain", "ui.sidechain-bridge"},
            {"ui-param-channel-mute", "ui.sidechain-mute-bridge"},
        };
        for (const CChild& child : kRequired)
            if (CError* error = createParam(child.name, CString(child.bridge), false))
                return error;
        // An optional child is made only when its bridge object exists. Once it has registered,
        // its record counts for readiness like the required ones, so an inactive side-chain
        // parameter also holds the list back.
        for (const CChild& child : kOptional)
            if (findObject(CString(child.bridge)) != nullptr)
                if (CError* error = createParam(child.name, CString(child.bridge), false))
                    return error;
        return nullptr;
    }
    // The remaining modes use only counts or declared items. They create no parameter here, so
    // `ready_` keeps its initial true.
    default:
        return nullptr;
    }
}

void CValueListAudio::connectGroupSelector()
{
    groupSelector_.set(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector_.required = true;
    groupSelector_.listen(CString(kGroupChangeEvent), CString(kGroupChangeEvent));
    // The group is read now because the listener reports only later changes. If the target is
    // missing or is no group source, `currentGroup_` keeps its value, initially -1.
    if (auto* source = dynamic_cast<CUIParamGroupSource*>(groupSelector_.resolve()))
        currentGroup_ = source->getGroupIndex();
}

bool CValueListAudio::isGroupSelectorConnected()
{
    return !groupSelector_.getTargetName().isEmpty() &&
        dynamic_cast<CUIParamGroupSource*>(groupSelector_.resolve()) != nullptr;
}

CAudioInterfaceClient* CValueListAudio::interfaceClient()
{
    return interfaceClient_.resolve();
}

// --- parameters

CUIParam* CValueListAudio::param(ParamId id, bool activeOnly) const
{
    const CParamRecord* record = records_.lookup(int32_t(id));
    if (record == nullptr || (activeOnly && !record->active))
        return nullptr;
    return record->param;
}

void CValueListAudio::onUIParamRegistered(CUIParam* param)
{
    const ParamId id = paramIdOf(param->getName());
    if (id == kNoParamId)
        return;
    // The record must exist before the activity check, since a report made during that check looks
    // for the parameter among the records.
    records_.findOrInsert(int32_t(id))->value.param = param;
    // The check may report the activity at once.
    const bool active = param->isActive();
    // Stored here as well, because `setUIParamActive` returns before writing any state while
    // another required record is missing. The record is looked up anew, as the call in between may
    // have changed the map.
    records_.findOrInsert(int32_t(id))->value.active = active;
}

void CValueListAudio::onUIParamActivated(CUIParam* param)
{
    // The callback has no return value, so an error from the rebuild ends here in the log.
    CError::logAndRelease(setUIParamActive(param, true));
}

void CValueListAudio::onUIParamDeactivated(CUIParam* param)
{
    CError::logAndRelease(setUIParamActive(param, false));
}

CError* CValueListAudio::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    // The changed element range is ignored and the whole list is built again; when the texts come
    // out equal, the base class raises no event.
    if (CError* error = rebuild())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueListAudio::setUIParamActive(CUIParam* param, bool active)
{
    for (int32_t id : requiredIds_)
        if (!records_.contains(id)) {
            ready_ = false;
            return nullptr;
        }
    auto allActive = [this] {
        for (const auto& node : records_)
            if (!node.value.active)
                return false;
        return true;
    };
    // Taken before the record changes, so that only a flip of the overall state rebuilds. With two
    // active parameters, the first to go inactive turns true into false and rebuilds; the second
    // finds false on both sides and does nothing.
    const bool before = allActive();
    for (auto& node : records_)
        if (node.value.param == param)
            node.value.active = active;
    ready_ = allActive();
    if (ready_ == before)
        return nullptr;
    if (CError* error = rebuild())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The `filling_` test prevents a build inside a build, as reading a parameter may report its
// activity and lead back here. Such a request is dropped, not queued, but `setUIParamActive` has
// updated `ready_` by then, so the running build can still see the change.
CError* CValueListAudio::rebuild()
{
    // Before the first build (children still setting up) there is nothing
    // to update: that build reads every source.
    if (getStage() < kStageChildrenInitialised || filling_)
        return nullptr;
    if (CError* error = updateValues())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- setters and events

CError* CValueListAudio::attrShowAllGroups(CAttrValue& value)
{
    const bool show = value.getBool(false);
    if (show == showAllGroups_)
        return nullptr;
    // Stored before the rebuild is requested: if the request comes too early and is dropped, the
    // first build still uses the new value. `attrValueCount` relies on the same order.
    showAllGroups_ = show;
    return rebuild();
}

CError* CValueListAudio::attrValueCount(CAttrValue& value)
{
    const int32_t count = value.getInt(0);
    if (count == valueCount_)
        return nullptr;
    valueCount_ = count;
    return rebuild();
}

CError* CValueListAudio::onGroupChange(CAttrMap& args)
{
    // An event without an index counts as -1, no current group. After group 2 it therefore causes
    // a rebuild, while a repeat of the same index does not.
    int32_t index = -1;
    if (CAttrValue* value = args.lookup(CString(CUIParamGroupSource::kIndexArg)))
        index = value->getInt(-1);
    if (index == currentGroup_)
        return nullptr;
    currentGroup_ = index;
    if (CError* error = rebuild())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
