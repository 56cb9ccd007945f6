#pragma once
// Any thread: the value operations run under a parameter lock guard (the
// parameter's recursive mutex inside the owner's update section), on the
// host's main thread (editor, presets, undo) or its audio thread (host
// automation through `setValue`); the audio side never takes the mutex: it
// reads `audioValues()`, which only `applyAudioChange` writes (the audio
// thread's chunk step, or an immediate change under the mutex).
//
// The runtime parameter: the live holder of one named parameter of a plug-in
// instance, created and owned by the instance's parameter collector. It takes
// its layout and default values from a definition, holds its values as groups
// of elements, and changes only through change records: `setValues` writes a
// record into the current values, notes it for undo, hands a copy to the
// audio thread, tells a linked registry, announces it to the listeners of the
// parameter (the collector's notifier, key = this parameter) and passes it to
// the filters that read the parameter. Every other setter builds a record and
// calls `setValues`.
//
//   CAudioParamLock guard;                       // or pass the caller's guard
//   param->setValue(0, 0.5, nullptr, nullptr);   // an own guard, taken inside
//   param->setValues(change, &outerGuard, {.undo = record});
//
// Modules bind to the audio-side values (`addBinding`): a change that touches
// a binding sets its changed flag and ORs its group bits into its word.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeOptions.h"
#include "Audio/Params/CAudioParamLockable.h"
#include "Audio/Params/CAudioParamRemapRule.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamRegistryHooks;
class CAudioParamSourceListener;
class CBuffer;
class CError;
class CInputStream;

class CAudioParam : public CAudioParamLockable {
public:
    // Operation arguments: every group, the whole group.
    static constexpr int32_t kAllGroups = -1;
    static constexpr int32_t kWholeGroup = -1;
    // Binding arguments: any group, any element.
    static constexpr int32_t kAnyGroup = -1;
    static constexpr int32_t kAnyElement = -1;

    // The link from the parameter to one consumer of its audio-side values.
    // Bindings come from the owner's binding pool and keep their address
    // while linked.
    class CBinding {
    public:
        CAudioParam* param = nullptr;
        uint8_t* changed = nullptr;     // the consumer's flag, set to 1 by a touching change
        uint32_t* groupBits = nullptr;  // the consumer's word, ORed with the changed groups
        int32_t group = kAnyGroup;
        int32_t element = kAnyElement;
        CBinding* previous = nullptr;
        CBinding* next = nullptr;       // also the pool's free list

        // Whether a change record reaches this binding.
        bool isTouchedBy(const CAudioParamChange& change) const;
    };

    // Which bindings a change record reaches, worked out once for a walk over
    // a parameter's bindings: a change of every group reaches all; otherwise
    // a binding's group must match (its own, any group, or any for a
    // single-group record of group 0) and so must its element (any element,
    // any for a single-element record from element 0, or inside the record's
    // run, which a set count extends to the end of the group).
    class CReach {
    public:
        explicit CReach(const CAudioParamChange& change)
            : everything_(change.isEveryGroup()),
              anyGroup_(change.layout.singleGroup && change.group == 0),
              anyElement_(change.layout.singleElement && change.firstElement == 0),
              group_(change.group),
              first_(change.firstElement),
              end_(change.setCount ? INT64_MAX : int64_t(change.firstElement) + change.elementCount)
        {
        }
        bool touches(const CBinding& binding) const
        {
            if (everything_)
                return true;
            if (binding.group != group_ && binding.group != kAnyGroup && !anyGroup_)
                return false;
            return binding.element == kAnyElement || anyElement_ ||
                   (binding.element >= first_ && binding.element < end_);
        }

    private:
        bool everything_;
        bool anyGroup_;
        bool anyElement_;
        int32_t group_;
        int32_t first_;
        int64_t end_;
    };

    CAudioParam();
    ~CAudioParam();
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    // --- identity (the collector sets it once, before other threads see the
    // parameter)
    CAudioParamCollector* getOwner() const { return owner_; }
    // The name the parameter is keyed by; the string is the caller's and must
    // outlive the parameter.
    void attach(CAudioParamCollector* owner, const CString* name);
    const CString& getName() const { return name_ != nullptr ? *name_ : CString::empty(); }
    const CAudioParamInfo* getDefinition() const { return definition_; }

    // --- storages (read under a guard, except the audio side)
    const CAudioParamStorage& currentValues() const { return current_; }
    const CAudioParamStorage& defaultValues() const { return defaults_; }
    const CAudioParamStorage& audioValues() const { return audio_; }

    // --- changes; `guard` is the caller's guard on this parameter, or null
    // to take one
    void setValues(const CAudioParamChange& change, const CAudioParamLock* guard,
                   const CAudioParamChangeOptions& options);
    // Float parameters: element 0 of the group becomes the value and the
    // group holds that one element. `originator` null: this parameter.
    void setValue(int32_t group, double value, const void* originator, const CAudioParamLock* guard);
    // String parameters: the element becomes the text (the group's count
    // only grows). Nothing for other data types.
    void setString(int32_t group, int32_t element, const CString& text, const void* originator,
                   const CAudioParamLock* guard, const CAudioParamChangeOptions& options);
    // Raw parameters: the bytes are moved into the item (`bytes` is emptied).
    void setRaw(int32_t group, int32_t element, CBuffer& bytes, const void* originator, const CAudioParamLock* guard,
                const CAudioParamChangeOptions& options);
    // The text of a string parameter's element (or of its fallback default);
    // empty for other parameters. Takes no lock.
    CString getString(int32_t group, int32_t element) const;

    // --- defaults
    // Copies default values into the current values: every group (group
    // kAllGroups), one whole group (element kWholeGroup) or one element, the
    // latter from element (0, 0) of the defaults when `fromFirst` is set.
    void resetValues(int32_t group, int32_t element, const CAudioParamLock* guard,
                     const CAudioParamChangeOptions& options, bool fromFirst);
    // Sets values to the fallback defaults of the current values; group 9999
    // re-initialises them from the definition (element kWholeGroup) or grows
    // the fallback defaults by one element (element = their count).
    void setToDefault(int32_t group, int32_t element, bool setCount, const CAudioParamLock* guard,
                      const CAudioParamChangeOptions& options);

    // --- value blob: [stream string: definition's full name][storage stream]
    // Writes the current values (every group, or one); stream errors go to
    // the debug log. Without a definition the buffer is left empty.
    void saveValues(CBuffer& out, const CAudioParamLock* guard, int32_t group = kAllGroups);
    // Loads a blob into the current values (or, with `intoDefaults`, into the
    // default values), limited to the definition's ranges. The blob is read
    // whole into a scratch storage of the definition's layout first: a blob
    // that fails changes nothing (values, undo notes, audio side) and the
    // error names the parameter.
    CError* loadValues(const CBuffer& blob, const CAudioParamLock* guard, bool intoDefaults,
                       const CAudioParamChangeOptions& options, int32_t group = kAllGroups,
                       int32_t element = kWholeGroup, bool setCount = true)
    {
        return loadValues(blob.data(), blob.size(), guard, intoDefaults, options, group, element, setCount);
    }
    CError* loadValues(const uint8_t* blob, uint32_t size, const CAudioParamLock* guard, bool intoDefaults,
                       const CAudioParamChangeOptions& options, int32_t group = kAllGroups,
                       int32_t element = kWholeGroup, bool setCount = true);

    // --- definition
    // Binds the parameter to a description record (the definition's, which
    // outlives it) and loads its defaults into the current and default
    // values; the same definition again changes nothing.
    void setDefinition(const CAudioParamInfo& info, const CAudioParamLock* guard,
                       const CAudioParamChangeOptions& options);
    // A parameter without a definition takes the definition the first
    // matching rule names in the shared object tree; true when it has one.
    bool resolveDefinition(const CAudioParamRemapRules& rules, const CAudioParamLock* guard,
                           const CAudioParamChangeOptions& options);
    // The definition the first matching rule names for a parameter of that
    // full name, or null; changes nothing (a registry checks a preset's values
    // with it before any parameter is made or shaped).
    static const CAudioParamInfo* findDefinition(const CString& name, const CAudioParamRemapRules& rules);

    // --- filters that read this parameter
    // Appends the filter and introduces the current values to it (every
    // group, then each group, written immediately).
    void addFilter(CAudioParamSourceListener* filter, const CAudioParamLock* guard);
    // Detaches the filter (its destructor calls this).
    void removeFilter(CAudioParamSourceListener* filter, const CAudioParamLock* guard);

    // --- registries that list this parameter and show a preset name
    // Once per registry (a second add changes nothing).
    void addRegistry(CAudioParamRegistryHooks* registry);
    // Removes the first occurrence.
    void removeRegistry(CAudioParamRegistryHooks* registry);
    // After a change of group `group` of this parameter (whose guard the
    // caller holds): the preset-name parameters of its registries read
    // "User", for a storable parameter (or a global one where the registry
    // stores global parameters).
    void setPresetNameUser(const CAudioParamLock* changedGuard, int32_t group, CAudioParamUndoNotes* undo);
    // The registry named by the definition's "param-registry", or null.
    CAudioParamRegistryHooks* getLinkedRegistry() const { return linkedRegistry_; }

    // --- audio side
    // Links a consumer to the audio-side values (stored into `audioValues`),
    // with its changed flag and change word; the word starts with the bits of
    // the bound groups the audio side holds. Needs an owner (its pool and
    // spin lock); null without one.
    CBinding* addBinding(const CAudioParamStorage** audioValues, uint8_t* changed, uint32_t* groupBits,
                         int32_t group, int32_t element);
    void removeBinding(CBinding* binding);
    CBinding* firstBinding() const { return firstBinding_; }
    // Audio thread (or an immediate change under the guard): writes the
    // record into the audio-side values and marks the bindings it touches.
    void applyAudioChange(const CAudioParamChange& change);

private:
    // The fallback default of an element of the current values (the element
    // of a group that no storage holds).
    const double* fallbackDefault(int32_t element) const { return current_.element(-1, element); }
    // A record of `count` elements from `first` (values null when empty).
    static CAudioParamChange makeChange(int32_t group, int32_t first, int32_t count, bool setCount,
                                        const void* originator, const CAudioParamLayout& layout,
                                        const double* values, const CAudioParamData* items);
    // The steps of `setValues` after the current values were written: the
    // audio thread, the linked registry (optional), the notice, the filters.
    void publishChange(const CAudioParamChange& change, const CAudioParamLock& guard,
                       const CAudioParamChangeOptions& options, bool toRegistry);
    // `setString` and `setRaw` once the item is made: for a parameter of that
    // data type, the element becomes item `id` of `items`.
    void setItemValue(int32_t group, int32_t element, const CAudioParamData& items, int32_t id, ParamDataType type,
                      const void* originator, const CAudioParamLock* guard, const CAudioParamChangeOptions& options);
    // The preset-name side of `setPresetNameUser`: this string parameter's
    // element 0 of the group becomes "User" unless it reads so already.
    void markPresetUser(int32_t group, const void* originator, CAudioParamUndoNotes* undo);
    // Writes a record into the current values, noting it for undo when asked.
    void applyCurrent(const CAudioParamChange& change, const CAudioParamChangeOptions& options);
    bool notesUndo(const CAudioParamChangeOptions& options) const;
    // A record that starts past the group's end, extended back to the end
    // with the fallback defaults of the skipped elements.
    void setValuesFromGroupEnd(const CAudioParamChange& change, int32_t groupEnd, const CAudioParamLock& guard,
                               const CAudioParamChangeOptions& options);
    // A record of group 9999 that grows the fallback defaults by one element:
    // the current default vectors, then `extra` (an item of `extraItems` for
    // string and raw data).
    void growDefaults(const double* extra, const CAudioParamData* extraItems, const CAudioParamLock& guard,
                      const CAudioParamChangeOptions& options);
    // "<text>" or "<text> // <name>" to the debug log.
    void logWithName(const char* text) const;
    CError* loadAllGroups(CInputStream& in, const CAudioParamLock& guard, const CAudioParamChangeOptions& options);
    CError* loadOneGroup(CInputStream& in, const CAudioParamLock& guard, const CAudioParamChangeOptions& options,
                         int32_t group, int32_t element, bool setCount);
    // An empty storage of the definition's layout.
    void makeScratch(CAudioParamStorage& scratch) const;

    CAudioParamCollector* owner_ = nullptr;
    const CAudioParamInfo* definition_ = nullptr;
    const CString* name_ = nullptr;
    CAudioParamStorage current_;
    CAudioParamStorage defaults_;
    CArray<CAudioParamSourceListener*, 8> filters_;
    CBinding* firstBinding_ = nullptr;
    CBinding* lastBinding_ = nullptr;
    CAudioParamStorage audio_;
    CAudioParamRegistryHooks* linkedRegistry_ = nullptr;
    std::recursive_mutex registryListMutex_;
    CArray<CAudioParamRegistryHooks*, 8> registries_;
};

} // namespace zel
