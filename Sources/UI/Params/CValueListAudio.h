#pragma once
// Main thread only (the editor's); the interface client delivers its events
// there. No lock is taken.
//
// "ui:value-list": a value list whose items come from the audio side, by
// "mode" (fixed at `init`):
//   "manual"                the declared items
//   "audio-groups"          every channel group's name ("?" when empty)
//   "audio-curgroup"        the current group's name ("?" without one)
//   "audio-channels"        1 .. the internal channel count
//   "audio-ins"             every input's name, side-chain inputs as "(name)"
//   "audio-min-max"         "value-count" evenly spaced values, as the
//                           bound parameter's texts or by "format" over
//                           "min-value" .. "max-value"
//   "audio-outs"            "OUT1" .. "OUT<output count>"
//   "audio-routing-labels"  the routing labels (CRoutingLabels)
//   "audio-enum-value"      the names (or numbers) of an enumeration
//   "audio-param-values"    the value text of every element of a parameter
//
// The list reads counts from the interface client "ui.interface-client" and
// values through UI parameters it makes as its own children (from the
// template "ui-param-tag"); they report to it as their update handler and
// are known by their short names ("ui-param-grouping" ...). While a
// parameter the mode needs has no record, or a known one is inactive, the
// list is empty (also without "---"). It rebuilds on the client's count
// events of its mode, a new current group, every parameter update, a change
// of that readiness, and changed "value-count" or
// "routing-label-show-all-groups".
//
// Events handled besides those of CValueList: "group-change" ("index").

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/Params/CNumberFormat.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"

#include <cstdint>

namespace zel {

class CAudioInterfaceClient;
class CUIParam;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:value-list";
    static constexpr char kGroupChangeEvent[] = "group-change";
    static constexpr char kInterfaceClientPath[] = "ui.interface-client";
    // The text of a name that is empty, and of a missing current group.
    static constexpr char kUnknownName[] = "?";

    enum class Mode : int32_t {
        kManual = 0,
        kGroups = 1,
        kCurrentGroup = 2,
        kChannels = 3,
        kInputs = 4,
        kMinMax = 5,
        kOutputs = 6,
        kRoutingLabels = 7,
        kEnumValue = 8,
        kParamValues = 9,
    };

    enum class RoutingLabelMode : int32_t {
        kFull = 0,
        kActiveChannels = 1,
        kActiveChannelNames = 2,
        kActiveInChannelLabels = 3,
        kActiveGroups = 4,
        kActiveGroupsWithChannels = 5,
        kActiveGroupPerChannel = 6,
    };

    // The ids of the UI parameters the list knows, by short name.
    enum ParamId : int32_t {
        kGrouping = 0,
        kGroupNames = 1,
        kInChannelNames = 2,
        kInRouting = 3,
        kMsPairs = 6,
        kSideChain = 7,
        kChannelMute = 8,
        kValue = 9,
        kGroupColor = 10,
        kNoParamId = -1,
    };

    // The converter text modes "format-id" selects.
    static constexpr int32_t kTextModeNone = -1;
    static constexpr int32_t kTextModeKnob = 1;
    static constexpr int32_t kTextModeNormal = 2;
    // An enumeration maximum that stands for "no enumeration".
    static constexpr int32_t kNoEnumMaximum = 8388608;
    // The enumeration converter's text beyond its last name.
    static constexpr char kReserveName[] = "Reserve";

    // Builds in a row that a changing ready flag may cause, at most.
    static constexpr int32_t kMaxFillPasses = 3;

    CValueListAudio();
    ~CValueListAudio() override;

    CError* init() override;
    void uninit() override;
    CError* fillValues(CStringArray& items) override;

    // --- update handler (direct mode)
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- virtual operations after those of CValueList, in this order
    virtual CError* attrShowAllGroups(CAttrValue& value);
    virtual CError* attrValueCount(CAttrValue& value);
    virtual CError* onGroupChange(CAttrMap& args);

    // Recomputes the ready flag after a parameter's activity report and
    // rebuilds when it changed.
    CError* setUIParamActive(CUIParam* param, bool active);
    // Follows the group source named by "group-selector" and takes its
    // current group (kept when none is found).
    void connectGroupSelector();
    // Whether the group link resolves now.
    bool isGroupSelectorConnected();

    // The mode and label-mode numbers of their texts; false for other texts.
    static bool parseMode(const CString& text, Mode& mode);
    static bool parseRoutingLabelMode(const CString& text, RoutingLabelMode& mode);
    // The id of a UI parameter's short name, or kNoParamId.
    static ParamId paramIdOf(const CString& shortName);

    // --- read access (also for the routing labels)
    // The parameter of an id when it has a record holding one, else null;
    // with `activeOnly` only when that record is active.
    CUIParam* param(ParamId id, bool activeOnly = false) const;
    CAudioInterfaceClient* interfaceClient();
    Mode getMode() const { return mode_; }
    RoutingLabelMode getRoutingLabelMode() const { return routingLabelMode_; }
    int32_t getCurrentGroup() const { return currentGroup_; }
    bool isReady() const { return ready_; }
    bool isShowAllGroups() const { return showAllGroups_; }

    static CObject* create() { return new CValueListAudio(); }
    static void bindClass(CClassInfo& info)
    {
        CValueList::bindClass(info);
        ZEL_BIND_ATTR(info, CValueListAudio, "routing-label-show-all-groups", attrShowAllGroups);
        ZEL_BIND_ATTR(info, CValueListAudio, "value-count", attrValueCount);
        ZEL_BIND_EVENT_ARGS(info, CValueListAudio, kGroupChangeEvent, onGroupChange);
    }

private:
    struct CParamRecord {
        bool active = false;
        CUIParam* param = nullptr; // not owned: a child of the list
    };

    // The mode's links, required ids and client events.
    CError* setUpMode();
    // Links the interface client and makes its `event` rebuild the list.
    CError* linkInterfaceClient(const char* event);
    // The UI parameter children of the mode.
    CError* createParams();
    // One UI parameter child on `bridge`; with `withGroupSelector` it also
    // gets the list's "group-selector".
    CError* createParam(const char* name, const CString& bridge, bool withGroupSelector);
    // A rebuild after the list's first one (earlier requests are covered by
    // it) and outside a build.
    CError* rebuild();

    // The mode's items for the ready flag as it is.
    CError* fillReadyValues(CStringArray& items);
    // The items of each mode.
    void fillGroups(CStringArray& items);
    void fillCurrentGroup(CStringArray& items);
    void fillChannels(CStringArray& items);
    void fillInputs(CStringArray& items);
    void fillMinMax(CStringArray& items);
    void fillOutputs(CStringArray& items);
    void fillEnumValues(CStringArray& items);
    void fillParamValues(CStringArray& items);
    // The enumeration's numbers from `lo` to `hi`.
    void fillEnumNumbers(CStringArray& items, int32_t lo, int32_t hi);

    // Fields in record order.
    CTreeMap<int32_t, CParamRecord> records_;
    int32_t currentGroup_ = -1;
    CNumberFormat numberFormat_;
    int32_t textMode_ = kTextModeNone;
    CTarget<CObject*> groupSelector_;
    CTarget<CAudioInterfaceClient*> interfaceClient_;
    bool ready_ = true;
    bool hideReserve_ = false;
    bool showAllGroups_ = false;
    Mode mode_ = Mode::kManual;
    CArray<int32_t, 16> requiredIds_;
    RoutingLabelMode routingLabelMode_ = RoutingLabelMode::kFull;
    int32_t valueCount_ = 0;
    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    // Set while `fillValues` reads the sources.
    bool filling_ = false;
};

} // namespace zel
