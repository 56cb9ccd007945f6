#pragma once
// Threads: parameters are created, offered and registries registered on the
// main thread under the collector mutex. Changes are appended from any thread
// (main thread edits, audio thread automation) under the audio environment's
// spin lock; the audio thread alone takes the pending list, once per chunk,
// with a bounded try (`takeChanges`), and applies it without any lock
// (`applyChanges`). The audio thread never takes the collector mutex.
//
// "audio:param-collector" (attribute "env": the instance's "audio:audio-env",
// required): one per plug-in instance, the owner of every runtime parameter
// by full name and the road by which parameter values reach the audio thread.
// It is also the notifier of parameter changes (key = the parameter), the
// update section of the instance's parameter lock guards, the binding pool,
// the list of registries in offer order and the name-remap table.
//
// Per chunk, on the audio thread:
//   if (CAudioParamChangeList* taken = collector->takeChanges()) {
//       collector->applyChanges(*taken);
//       CAudioParamCollector::freeChangeList(taken);
//   }
// A batch of changes that belong together (preset, undo step):
//   CAudioParamChangeList* batch = CAudioParamCollector::newChangeList();
//   param->setValues(change, nullptr, {.changeList = batch});   // ... more
//   collector->handOverChanges(batch);
//   CAudioParamCollector::freeChangeList(batch);               // null-safe

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamBindingPool.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamUpdateGate.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAppData;
class CAudioEnv;
class CAudioParamQueuedListener;
class CAudioParamRegistryHooks;

class CAudioParamCollector : public CObject, public CUpdateNotifier {
public:
    CAudioParamCollector();
    ~CAudioParamCollector() override;

    // Creator-table record: {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamCollector(); }

    // Resolves "env"; clears the active flag and the section's counts.
    CError* init() override;
    CAudioEnv* getAudioEnv() const { return env_; }

    // --- parameters (main thread)
    // The parameter of that full name, created on first request; a new
    // parameter is offered to the registries once the collector is active.
    CAudioParam* getSharedParam(const CString& name);
    // The same after following the name-remap table to its last replacement.
    CAudioParam* getSharedParamRemapped(const CString& name);
    // Whether the table replaces the name by another.
    bool isRemapped(const CString& name) const;
    // Takes a parameter that lives elsewhere (not in the table) as its owner,
    // under `name` (the caller's string, which must outlive the parameter);
    // nothing when it already has an owner.
    void adoptParam(CAudioParam* param, const CString* name);
    uint32_t paramCount();

    // --- name-remap table (process creation and destruction, on the thread
    // that builds the graph; no lock). A name replaced by another: each add
    // raises the entry's use count, each release lowers it, the entry goes at
    // zero. The table holds no cycles.
    void addNameRemap(const CString& name, const CString& replacement);
    void releaseNameRemap(const CString& name);

    // --- shared parameters (main thread): each keeps one parameter and one
    // application-data record equal in both directions
    // (CAudioParamSharedParam.h); destroyed with the collector, last first.
    class CSharedParam;
    // Creates a shared parameter for the parameter of that full name and
    // binds it to the record `recordName` of `store`.
    void addSharedParam(const CString& paramName, CAppData* store, const CString& recordName);
    int32_t sharedParamCount();
    // The shared parameters changed in the current update section, whose
    // records are stored together as it closes (CAudioParamSharedParam.h).
    class CSharedChanges;
    CSharedChanges& sharedChanges();

    // --- registries (main thread)
    void addRegistry(CAudioParamRegistryHooks* registry);
    void removeRegistry(CAudioParamRegistryHooks* registry);
    // The first registry of the list whose full name is `fullName`.
    CAudioParamRegistryHooks* findRegistry(const CString& fullName);
    // Once per instance: offers every parameter, in name order, then runs
    // each registry's activation step (after the collector mutex is
    // released: registries take it inside their own).
    void activate();
    bool isActive() const { return active_; }

    // --- changes
    // Any thread, normally from `setValues`: queues a copy of the record for
    // the audio thread (merged into the last node of the same parameter and
    // group while processing is stopped), or, immediate, writes it into the
    // parameter's audio-side values at once (the caller holds its guard) and,
    // when an older change of the parameter still waits in the pending list,
    // queues the copy behind it as well, so that the older one never has the
    // last word.
    void appendChange(CAudioParam* param, const CAudioParamChange& change, bool immediate);
    // Moves a whole list into the pending list (merging node by node while
    // processing is stopped). The list is left empty, or, when nothing was
    // pending, becomes the pending list and `list` is set to null.
    void handOverChanges(CAudioParamChangeList*& list);
    // Audio thread: the pending list (null when nothing is pending), taken
    // with a bounded try of the environment's lock; when another thread holds
    // the lock the list stays for the next chunk.
    CAudioParamChangeList* takeChanges();
    // The same for a caller that holds the environment's lock.
    CAudioParamChangeList* takeChangesLocked();
    // Audio thread: writes each node into its parameter's audio-side values,
    // in order, and marks the bindings it touches.
    void applyChanges(const CAudioParamChangeList& list);
    // Lists handed over or taken come from and return to the pooled
    // allocator through these two (free: the nodes, then the header).
    static CAudioParamChangeList* newChangeList();
    static void freeChangeList(CAudioParamChangeList* list);

    // --- update section
    CAudioParamUpdateGate& updateGate() { return gate_; }
    // Raises the hold count: notifications wait until the matching
    // `leaveUpdate(CAudioUpdateKind::hold)` (and every guard) closed.
    void enterHold() { gate_.enterHold(); }
    void leaveUpdate(CAudioUpdateKind kind) { gate_.leaveUpdate(kind); }
    void queueNotification(CAudioParamQueuedListener* listener, uint32_t id, double value)
    {
        gate_.queueNotification(listener, id, value);
    }
    void cancelNotifications(const CAudioParamQueuedListener* listener) { gate_.cancelNotifications(listener); }

    // --- the binding pool of the instance's parameters
    CAudioParamBindingPool& bindingPool() { return bindings_; }

private:
    struct CRemapEntry {
        CString replacement;
        uint32_t useCount = 0;
    };
    using CRegistryArray = CArray<CAudioParamRegistryHooks*, 8>;

    // Enumerated registries first (the first claim wins), then every
    // non-enumerated one.
    void offerToRegistries(CAudioParam* param);
    void rebuildRegistryList();
    const CString& resolveRemap(const CString& name) const;
    // Whether the pending list holds a node of the parameter (takes the
    // environment's lock).
    bool hasPendingChange(const CAudioParam* param);

    bool active_ = false;
    CAudioEnv* env_ = nullptr;
    CAudioParamChangeList* pending_ = nullptr; // under the environment's lock
    std::recursive_mutex mutex_;
    CTreeMap<CString, CAudioParam> params_;
    CTreeMap<uint32_t, CRegistryArray> registryIndex_;
    CRegistryArray registries_;
    CAudioParamBindingPool bindings_;
    CAudioParamUpdateGate gate_;
    CTreeMap<CString, CRemapEntry> remaps_;
    CArray<CSharedParam*, 8> sharedParams_; // owned; under the collector mutex
    CSharedChanges* sharedChanges_ = nullptr;  // owned; made with the first shared parameter
};

} // namespace zel
