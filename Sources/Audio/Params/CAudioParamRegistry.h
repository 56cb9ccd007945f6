#pragma once
// Threads: the host's main thread (initialisation, host state, editor
// messages), and whichever thread the host changes the program on. Lock
// order, outermost first: the registry mutex; the undo mutex; the collector's
// hold section; the parameter-map mutex; the collector's mutex (a preset that
// names a parameter not made yet); the pending mutex; per parameter its lock
// guard, then its registry-list mutex; the audio environment's spin lock.
// Nothing here takes the registry mutex while it holds a parameter: the
// preset-name listener defers its rename (CAudioParamRegistryNameListener.h),
// and a rename delivered on a thread that finds the registry mutex taken is
// left to the thread that holds it (`try_lock`, never a wait).
//
// "audio:param-registry": gathers the runtime parameters whose full names
// begin with one hierarchy prefix ("plugin.modMain." claims
// "plugin.modMain.bypass-enable" under the key "bypass-enable") and captures
// and applies them as presets. Three kinds:
//  - master ("is-master"): the factory bank read from "file", the session
//    bank whose programs the host sees, one undo history per program, the
//    user default preset (local record "default-preset") and the master reset;
//  - enumerated ("is-enumerated"): a user list of presets (record
//    "store-name"), one of which a selector parameter applies;
//  - plain: captures and applies presets of its parameters.
// Every registry has an A/B shadow state (values and undo history).
//
// Attributes, read once by `init`: "hierarchy", "def-name-remap"
// (blank-separated from=to pairs), "is-master", "is-enumerated",
// "is-element-enum", "id" (the group of its preset names, "v03a:Default"),
// "is-global-param-storable", "param-collector" (required), "preset-naming"
// (the noun of undo titles), "param-undo" (an undo history; any other object
// counts as none), "preset-name-param", "group-names-param", "store-name",
// "file".
//
// A preset is applied whole or not at all: every value it would apply is
// decoded first, and a damaged one changes nothing and is returned.
//
//   registry->setCurrentProgram(2, sender);
//   CError* e = registry->activatePreset(in, /*persistent=*/true, CAudioParam::kAllGroups);

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistryHooks.h"
#include "Audio/Params/CAudioParamRegistryNameListener.h"
#include "Audio/Params/CAudioParamRemapRule.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CArray.h"
#include "Core/CObjArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zel {

class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamUndoRecord;
class CAudioRoutingInfoProvider;
class CInputStream;
class COutputStream;
class CStringArray;

class CAudioParamRegistry : public CObject, public CUpdateNotifier, public CAudioParamRegistryHooks {
public:
    // How a preset's values are applied (`applyPresetValues`).
    struct CApplyTarget {
        bool asDefaults = false; // into the parameters' default values
        bool persistent = false; // persistent parameters take part too
        int32_t group = CAudioParam::kAllGroups;
        int32_t element = CAudioParam::kWholeGroup;
        bool setCount = false;
    };
    // What `setPresetName` updates.
    struct CNameUpdate {
        bool withUndo = false;    // a "Program name change" record when none is given
        bool updateBank = false;  // the master's current program
        bool updateParam = false; // the preset-name parameter
    };

    CAudioParamRegistry();
    ~CAudioParamRegistry() override;

    // Creator-table record: {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamRegistry(); }

    // Reads the attributes and sets up the banks and lists of its kind.
    CError* init() override;
    // Attaches the preset-name listener and registers with the collector.
    CError* initChilds() override;
    // Leaves the collector and the parameters it linked.
    void uninit() override;

    // --- what the collector and the parameters call
    bool offerParam(const CString& fullName, CAudioParam* param) override;
    bool isEnumeratedRegistry() const override { return enumerated_; }
    uint32_t hierarchyPrefixLength() const override { return prefix_.length(); }
    const CString& registryFullName() const override { return getFullName(); }
    // Master: applies program 0 to the current and to the default values.
    void applyInitialProgram() override;
    // Enumerated: applies the user-list preset the selector's value selects.
    void onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeOptions& options) override;
    CAudioParam* presetNameParam() const override { return presetNameParam_; }
    bool isGlobalParamStorable() const override { return globalStorable_; }

    // --- set-up
    const CString& getHierarchyPrefix() const { return prefix_; }
    const CAudioParamRemapRules& getRemapRules() const { return remapRules_; }
    const CString& getId() const { return id_; }
    bool isMaster() const { return master_; }
    CAudioParamUndo* getUndo() const { return undo_; }
    CAudioParam* groupNamesParam() const { return groupNamesParam_; }
    // The wrapper's listener of applied routing (null: none).
    void setRoutingInfoProvider(CAudioRoutingInfoProvider* provider) { routingInfo_ = provider; }
    // Moves the parameters offered since the last call into the map.
    void flushPendingParams();
    // The parameter mapped under `key` (its name without the prefix), or null.
    CAudioParam* findParam(const CString& key);
    // The user list of an enumerated registry, or null.
    const CAudioPresetBank* getUserList() const { return userList_; }

    // --- presets (CAudioParamRegistryPresets.cpp)
    // "group:name" -> group, name; without ":" the group is empty.
    static void splitPresetName(const CString& fullName, CString& group, CString& name);
    // Whether the preset's group is this registry's id.
    bool isPresetCompatible(const CAudioPreset& preset) const;
    // The current stored values (one group, or all) and the current name.
    void capturePreset(CAudioPreset& preset, int32_t group);
    // Applies stored values, all of them or none: a value that cannot be
    // decoded changes nothing and is returned.
    CError* applyPresetValues(const CAudioPresetValues& values, const CApplyTarget& target,
                              const CAudioParamChangeOptions& options);
    // Whether every value `applyPresetValues` would take from `values`
    // decodes.
    CError* checkPresetValues(const CAudioPresetValues& values, bool persistent);
    void setPresetName(const CString& fullName, const CNameUpdate& update, const void* originator,
                       CAudioParamUndoRecord* undo, int32_t group);
    // Applies the preset's values, then shows its name; nothing and the
    // error when a value is damaged.
    CError* applyPresetWithUndo(const CAudioPreset& preset, CAudioParamUndoRecord* undo, bool persistent,
                                int32_t group);
    // The stored parameters (storable, or global where global ones are
    // stored) set to their fallback defaults.
    void resetParamsToDefaults(const CAudioParamChangeOptions& options, int32_t group, int32_t element,
                               bool setCount);

    // --- programs and banks (CAudioParamRegistryPrograms.cpp); other than
    // the master a registry has no programs
    int32_t getProgramCount();
    int32_t getCurrentProgram();
    void getCurrentProgramName(CString& name);
    void getProgramName(int32_t index, CString& name);
    void getProgramNames(bool factory, CStringArray& names, int32_t& current);
    void setCurrentProgram(int32_t index, const void* originator);
    void renamePreset(int32_t index, const CString& name, const void* originator);
    // Reads a preset and applies it with an undo record.
    CError* activatePreset(CInputStream& in, bool persistent, int32_t group);
    void activateFactoryPreset(int32_t index);
    // Reads a bank and replaces the session programs it has presets for.
    CError* activateBank(CInputStream& in, bool persistent);
    // Writes a factory preset, a session program (-1: the current one, with
    // the latest edits) or, for other registries, the current state.
    CError* acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out);
    CError* acquireBank(bool factory, COutputStream& out);
    void refreshProgramForBank();
    // Under the undo mutex: `fill` takes the current list, `take` becomes it.
    static void exchangeUndoHistory(CAudioParamUndo* undo, CAudioParamUndo::CHistory*& fill,
                                    CAudioParamUndo::CHistory*& take);
    static void clearUndoHistory(CAudioParamUndo* undo);

    // --- default preset, master reset, A/B (CAudioParamRegistryDefaultAB.cpp)
    // Master: the preset's values become the parameters' default values.
    void setDefaultPreset(CInputStream& in);
    // Master: the stored parameters return to their defaults ("Master reset").
    void activateDefaultPreset();
    // Shadow := the current values and a copy of the undo history.
    void updateShadowPreset();
    // The current state and the shadow state change places.
    void exchangeShadowPreset();
    // Under the undo mutex: `slot` := a deep copy of the current list.
    static void copyUndoHistory(CAudioParamUndo* undo, CAudioParamUndo::CHistory*& slot);
    bool isDefaultPresetLoaded() const { return defaultPresetLoaded_; }

private:
    friend class CAudioParamRegistryNameListener;

    // The registry mutex, with the deferred rename performed by whoever
    // releases its outermost level.
    class CRegistryLock {
    public:
        explicit CRegistryLock(CAudioParamRegistry& registry) : registry_(registry) { registry_.lockRegistry(); }
        ~CRegistryLock() { registry_.unlockRegistry(); }
        CRegistryLock(const CRegistryLock&) = delete;
        CRegistryLock& operator=(const CRegistryLock&) = delete;

    private:
        CAudioParamRegistry& registry_;
    };
    struct CPending {
        CAudioParam* param = nullptr;
        CString name;
    };

    // --- set-up (CAudioParamRegistry.cpp)
    CError* readAttributes();
    void lockRegistry();
    void unlockRegistry();
    // The registry's own identity as originator and notification source.
    const void* self() const { return static_cast<const CObject*>(this); }
    // Listeners under key 0 hear of a new current program, a renamed
    // program or a bank activation.
    void notifyRegistryChange(const void* source);
    // Whether a parameter of this definition is captured and applied.
    bool passesStorageRule(const CAudioParamInfo* definition, bool persistent) const;
    // The name listener's two halves.
    void onPresetNameChange(const CUpdateRecord* record);
    void onQueuedRename();
    // Registry mutex held at its outermost level: the current program takes
    // the preset-name parameter's text.
    void renameFromPresetName();
    // Takes the registry out of the registry lists of its mapped parameters.
    void unlinkParams();
    // Under the map mutex, each mapped parameter that a preset captures
    // (persistent ones included), in key order, under its lock guard.
    using CParamVisit = std::function<void(const CString& key, CAudioParam& param, const CAudioParamLock& guard)>;
    void forEachCapturedParam(const CParamVisit& visit);

    // --- storage set-up (CAudioParamRegistryBanks.cpp)
    CError* setUpPresetStorage();
    void setUpMasterBanks();
    void readDefaultPreset();
    void readUserList();

    CString prefix_;
    CAudioParamRemapRules remapRules_;
    bool enumerated_ = false;
    bool elementEnumerated_ = false;
    bool master_ = false;
    bool globalStorable_ = false;
    bool defaultPresetLoaded_ = false;
    CString id_;
    CAudioParamCollector* collector_ = nullptr;
    CString presetNaming_;
    CAudioParamUndo* undo_ = nullptr;
    CAudioPresetBank factoryBank_;
    std::recursive_mutex registryMutex_;
    int32_t registryDepth_ = 0; // levels of the registry mutex held (by its holder)
    std::atomic<bool> renamePending_{false};
    CAudioPresetBank sessionBank_;
    CAudioPreset* shadowPreset_ = nullptr;                // owned
    CAudioParamUndo::CHistory* shadowHistory_ = nullptr; // owned
    int32_t currentProgram_ = 0;
    CAudioParam* presetNameParam_ = nullptr;
    CAudioParam* groupNamesParam_ = nullptr;
    CAudioParamRegistryNameListener nameListener_;
    std::recursive_mutex mapMutex_;
    CTreeMap<CString, CAudioParam*> params_;
    CArray<CAudioParamUndo::CHistory*, 8> programHistories_; // owned, null = empty
    std::recursive_mutex pendingMutex_;
    CObjArray<CPending> pending_;
    CAudioPresetBank* userList_ = nullptr; // owned
    CAudioRoutingInfoProvider* routingInfo_ = nullptr;
};

} // namespace zel
