#pragma once
// Any thread that changes a source (the main thread, the audio thread for host
// automation): `onSourceChange` runs inside the source's change and only
// tries the other parameters' locks. `init`, `update` and destruction run on
// the thread that builds the instance's graph, holding no parameter guard of
// the instance.
//
// The base of the parameter filters: a filter derives its destination
// parameters from its source parameters and runs whenever a source changes,
// on the changing thread, inside the source's lock guard. Its destination
// changes are ordinary changes (`setValues`): they reach the audio thread with
// the source's change and are never noted for undo.
//
//   CAudioParamFilter* filter = def->createFilter();
//   CError* err = filter->init(def, collector, fullSourceNames, fullDestinationNames);
//   filter->update();   // attach: every destination computed from the sources
//   ...
//   delete filter;      // detaches from the sources first
//
// Locks. A filter never waits for one parameter while it holds another in an
// order of its own: inside a source's change it tries the guards of the other
// parameters, and when one is busy (another thread changes it, and may be
// waiting for the source the filter holds) it lets go of what it took and
// asks the collector for a later run (`queueNotification`). That run comes
// on the thread that closes the instance's last lock guard or hold section
// (the audio thread too, after automation), takes every parameter of the
// filter in one global order (by address), waiting for each, and computes the
// destinations again from the sources' present values, for every group whose
// change was put off. Its destination changes go to the pending list (not to
// a change list of the put-off change, nor immediately) and name the filter
// as their originator.

#include "Audio/ParamFilters/CAudioParamFilterEntry.h"
#include "Audio/Params/CAudioParamSourceListener.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CAudioParamCollector;
class CAudioParamFilterDef;
class CError;
class CString;
class CStringArray;
struct CAudioParamChange;
struct CAudioParamChangeOptions;

class CAudioParamFilter : public CCheckedObject, public CZelMemAllocator, public CAudioParamSourceListener {
public:
    using CEntry = CAudioParamFilterEntry;
    using CEntries = CAudioParamFilterEntries;

    // Ten or more source or destination names are refused.
    static constexpr int32_t kMaxParams = CAudioParamFilterEntrySet::kMaxEntries;

    CAudioParamFilter();
    // Detaches (concrete filters detach in their own destructor already, so
    // that no change reaches a half-destroyed filter).
    ~CAudioParamFilter() override;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;

    // Checks the name counts and resolves the names (full names, followed
    // through the collector's name-remap table) to runtime parameters.
    virtual CError* init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                         const CStringArray& sourceNames, const CStringArray& destinationNames);
    virtual int32_t requiredSrcCount() const = 0;
    virtual int32_t requiredDstCount() const = 0;
    // Computes the destinations for one change of a source, with every entry
    // held. The base works element by element through `computeElement`.
    virtual void apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
                       const CAudioParamChangeOptions& options);
    // Up to one value per destination for element `element` of `group`; the
    // number filled. The base fills none.
    virtual int32_t computeElement(CEntries sources, int32_t group, int32_t element, double* values);

    // Attaches the filter to its sources (each introduces its present values
    // at once) after a successful init; once.
    void update();
    // Detaches the filter from its sources and from a queued later run (one
    // that is running already is waited for); afterwards nothing reaches it.
    void detach();
    bool isAttached() const { return attached_; }

    // A change of a source, made under `guard` with `options`.
    void onSourceChange(const CAudioParamLock* guard, const CAudioParamChange& change,
                        const CAudioParamChangeOptions& options) override;

    const CAudioParamFilterDef* getDefinition() const { return definition_; }
    CAudioParamCollector* getCollector() const { return collector_; }
    CAudioParamFilterParams getSources() const { return {sources_.data(), size_t(sources_.count())}; }
    CAudioParamFilterParams getDestinations() const
    {
        return {destinations_.data(), size_t(destinations_.count())};
    }

protected:
    // Sets a destination's group to one element whose first component is
    // `value` (further components keep their present values).
    static void setDestination(const CEntry& destination, int32_t group, double value, const void* originator,
                               const CAudioParamChangeOptions& options);

private:
    // Bits of the put-off groups: groups 0 to 61 each, one bit for every
    // higher group, one for a change of all groups.
    static constexpr int32_t kHighGroupsBit = 62;
    static constexpr int32_t kEveryGroupBit = 63;
    static uint64_t deferredBit(int32_t group);

    // A name count below `required` or above the limit fails with the
    // message given for it.
    static CError* checkNameCount(int32_t count, int32_t required, const CString& where, const char* notEnough,
                                  const char* tooMany);
    // Whether init resolved the parameters the filter needs.
    bool isReady() const;
    // Remembers the change's group and queues one later run.
    void deferChange(int32_t group);
    // The later run: the put-off groups again, under ordered locks.
    void rerun();
    // One whole-group record of `group` for the later run.
    void applyGroup(const CAudioParamFilterEntrySet& entries, int32_t group);

    bool attached_ = false;
    const CAudioParamFilterDef* definition_ = nullptr;
    CAudioParamCollector* collector_ = nullptr;
    CArray<CAudioParam*, 8> sources_;
    CArray<CAudioParam*, 8> destinations_;
    // The later run: the listener queued with the collector (it outlives a
    // detached filter until its queued notifications are gone), whether a run
    // is queued, and the groups it covers.
    class CRerunListener;
    CRerunListener* rerunListener_ = nullptr;
    std::atomic<bool> rerunQueued_{false};
    std::atomic<uint64_t> deferredGroups_{0};
};

} // namespace zel
