/*
 * Connects a filter's source parameters to its destinations and keeps the destinations computed
 * from them. After init has resolved the names, update attaches the filter, and from then on each
 * source change enters through onSourceChange, which takes the guards and passes the change to
 * apply. If a guard is busy, deferChange records the group in an atomic bit set and queues a
 * CRerunListener, through which rerun later repeats the work under ordered locks. The destructor
 * relies on detach, which has to cut both paths, the sources' calls and the queued run, before the
 * object goes.
 */
#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeOptions.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamQueuedListener.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zel {

// What the collector calls for a later run. It is reference-counted (the
// filter holds one reference, every queued notification one), so that a
// notification that is already being delivered when the filter goes finds
// it detached instead of freed; its mutex keeps the filter from going while
// a run is under way.
class CAudioParamFilter::CRerunListener final : public CAudioParamQueuedListener, public CZelMemAllocator {
public:
    explicit CRerunListener(CAudioParamFilter* filter) : filter_(filter) {}

    void onQueuedNotification(uint32_t, double) override
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (filter_ != nullptr)
                filter_->rerun();
        }
        // Comes after the inner block because this may be the last reference: the mutex must be
        // unlocked before release deletes the object that contains it.
        release(1);
    }
    void retain() { refs_.fetch_add(1); }
    // Drops references; the last one frees the listener.
    void release(int32_t count)
    {
        // fetch_sub returns the value before the subtraction, so equality with count means that
        // the total has just reached zero. With two references, release(2) sees 2 and deletes,
        // while release(1) sees 2 and leaves the object alive.
        if (count > 0 && refs_.fetch_sub(count) == count)
            delete this;
    }
    void forgetFilter()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        filter_ = nullptr;
    }

private:
    ~CRerunListener() = default;

    std::mutex mutex_;
    CAudioParamFilter* filter_;
    std::atomic<int32_t> refs_{1};
};

CAudioParamFilter::CAudioParamFilter() = default;

CAudioParamFilter::~CAudioParamFilter()
{
    // Does nothing if a derived destructor has already detached, because attached_ is then false
    // and rerunListener_ is null.
    detach();
}

// --- set-up

CError* CAudioParamFilter::init(const CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    definition_ = definition;
    collector_ = collector;
    sources_.clear();
    destinations_.clear();
    const CString& where = definition != nullptr ? definition->getFullName() : CString::empty();
    // The counts are checked before the collector is looked at, so a definition with a wrong
    // number of names fails even when there is no collector.
    if (CError* err = checkNameCount(sourceNames.count(), requiredSrcCount(), where,
                                     "@zelstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters "
                                     "%1 defined in the param filter (required %2).",
                                     "@zelstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 "
                                     "defined in the param filter."))
        return CError::add(err, ZEL_HERE);
    if (CError* err = checkNameCount(destinationNames.count(), requiredDstCount(), where,
                                     "@zelstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination "
                                     "parameters %1 defined in the param filter (required %2).",
                                     "@zelstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters "
                                     "%1 defined in the param filter."))
        return CError::add(err, ZEL_HERE);
    if (collector == nullptr)
        return nullptr; // nothing to resolve against: the filter stays inert
    // The order of the names is kept, since concrete filters pick their parameters by position,
    // such as sources[0] and sources[1].
    for (const CString& name : sourceNames)
        sources_.add(collector->getSharedParamRemapped(name));
    for (const CString& name : destinationNames)
        destinations_.add(collector->getSharedParamRemapped(name));
    return nullptr;
}

CError* CAudioParamFilter::checkNameCount(int32_t count, int32_t required, const CString& where,
                                          const char* notEnough, const char* tooMany)
{
    // Both limits are inclusive: exactly required names and exactly kMaxParams names pass. A
    // filter that requires two sources but gets one fails here with the numbers 1 and 2 in its
    // message.
    if (count < required)
        return CError::add(nullptr, ZEL_HERE, where, notEnough, CString::fromInt(count), CString::fromInt(required));
    if (count > kMaxParams)
        return CError::add(nullptr, ZEL_HERE, where, tooMany, CString::fromInt(count));
    return nullptr;
}

bool CAudioParamFilter::isReady() const
{
    // An init that failed or had no collector leaves the lists empty, so update and onSourceChange
    // return early for a filter that needs at least one parameter.
    return collector_ != nullptr && sources_.count() >= requiredSrcCount() &&
           destinations_.count() >= requiredDstCount();
}

void CAudioParamFilter::update()
{
    if (attached_ || !isReady())
        return;
    // Must exist before addFilter is called: the sources introduce their values during that call,
    // and a change put off then needs the listener.
    rerunListener_ = new CRerunListener(this);
    // Clears what an earlier attachment may have left. A flag still true from a cancelled
    // notification would make deferChange believe a run is queued, and none would ever come.
    rerunQueued_ = false;
    deferredGroups_ = 0;
    CAudioParamOrderedLocks locks;
    locks.lockAll(getSources(), getDestinations());
    // Each source introduces its present values through onSourceChange.
    for (int32_t i = 0; i < sources_.count(); ++i)
        sources_[i]->addFilter(this, locks.guardOf(sources_[i]));
    attached_ = true;
}

void CAudioParamFilter::detach()
{
    if (attached_) {
        // The locks live only in this block and must be gone before forgetFilter waits for the
        // listener's mutex. A run holds that mutex while it waits for the parameter locks, so
        // keeping them here could block both threads for good.
        CAudioParamOrderedLocks locks;
        locks.lockAll(getSources(), {});
        for (int32_t i = 0; i < sources_.count(); ++i)
            sources_[i]->removeFilter(this, locks.guardOf(sources_[i]));
        // Cleared under the sources' locks, so that a rerun that was waiting for them sees it and
        // stops.
        attached_ = false;
    }
    if (rerunListener_ == nullptr)
        return;
    // Waits for a run under way; a notification still queued is dropped, one
    // taken for delivery meanwhile finds no filter.
    rerunListener_->forgetFilter();
    // Drops the filter's own reference and one for each cancelled notification, which will no
    // longer release its own. With one still queued this is release(2); with one already in
    // delivery it is release(1), and the delivery drops the last reference.
    rerunListener_->release(1 + collector_->updateGate().cancelNotifications(rerunListener_));
    rerunListener_ = nullptr;
}

// --- runs

void CAudioParamFilter::onSourceChange(const CAudioParamLock* guard, const CAudioParamChange& change,
                                       const CAudioParamChangeOptions& options)
{
    if (!isReady())
        return;
    CAudioParamFilterEntrySet entries;
    switch (entries.takeForChange(guard, getSources(), getDestinations())) {
    case CAudioParamFilterEntrySet::Take::ready:
        break;
    case CAudioParamFilterEntrySet::Take::busy:
        // The guards taken so far are let go before the later run is requested, so that the thread
        // holding the busy parameter can get on.
        entries.release();
        deferChange(change.group);
        return;
    // A missing layout is not a matter of waiting for another thread, so no later run is queued
    // for it.
    case CAudioParamFilterEntrySet::Take::noLayout:
        return;
    }
    // Passes on the source change's list and immediacy, so that the destination changes travel
    // with it; the first option is not taken over.
    apply(entries.sources(), entries.destinations(), change,
          CAudioParamChangeOptions{nullptr, options.changeList, options.immediate});
}

uint64_t CAudioParamFilter::deferredBit(int32_t group)
{
    // Tested before the clamp, which would otherwise turn the marker into an ordinary group. Group
    // 5 gives bit 5 and group 61 bit 61, while groups 62 and 100 share bit 62.
    if (group == CAudioParamChange::kEveryGroup)
        return uint64_t(1) << kEveryGroupBit;
    return uint64_t(1) << std::clamp(group, 0, kHighGroupsBit);
}

void CAudioParamFilter::deferChange(int32_t group)
{
    // Runs under the changed source's guard, so the listener cannot go
    // meanwhile (detaching takes that guard).
    if (rerunListener_ == nullptr)
        return;
    // The bit is set before the flag is tested. If the flag is already true, the queued run has
    // yet to clear it, and since it reads the groups only after that, it finds this bit; in the
    // reverse order a group could be lost.
    deferredGroups_.fetch_or(deferredBit(group));
    if (rerunQueued_.exchange(true))
        return; // the queued run covers this group too
    // Taken before queueing, because the notification may be delivered, and its reference
    // released, as soon as it is in the queue.
    rerunListener_->retain();
    collector_->queueNotification(rerunListener_, 0, 0.0);
}

void CAudioParamFilter::rerun()
{
    // Cleared first: a change put off from here on queues a run of its own.
    rerunQueued_ = false;
    const uint64_t groups = deferredGroups_.exchange(0);
    // Happens when a change was put off between the two steps above: the earlier run already took
    // its group, and the run queued for it finds nothing left.
    if (groups == 0)
        return;
    CAudioParamOrderedLocks locks;
    locks.lockAll(getSources(), getDestinations());
    // Can only be relied on with the locks held, since detach clears it under the sources' locks.
    if (!attached_)
        return;
    CAudioParamFilterEntrySet entries;
    // takeUnder waits for its guards and never reports busy, so only a parameter without layout
    // ends the run here.
    if (entries.takeUnder(locks, getSources(), getDestinations()) != CAudioParamFilterEntrySet::Take::ready)
        return;
    // Goes first, so that single groups put off as well are set after it, from their own values.
    if (groups & (uint64_t(1) << kEveryGroupBit))
        applyGroup(entries, CAudioParamChange::kEveryGroup);
    for (int32_t g = 0; g < kHighGroupsBit; ++g)
        if (groups & (uint64_t(1) << g))
            applyGroup(entries, g);
    // Bit 62 doesn't tell which high group changed, so all of them are computed, up to the largest
    // group count among the sources. With 64 groups these are 62 and 63; with 62 or fewer the loop
    // does not run.
    if (groups & (uint64_t(1) << kHighGroupsBit)) {
        int32_t groupCount = 0;
        for (const CEntry& source : entries.sources())
            groupCount = std::max(groupCount, source.values->groupCount());
        for (int32_t g = kHighGroupsBit; g < groupCount; ++g)
            applyGroup(entries, g);
    }
}

void CAudioParamFilter::applyGroup(const CAudioParamFilterEntrySet& entries, int32_t group)
{
    // The whole group as the sources hold it now; the filter is the
    // originator of the changes it makes.
    CAudioParamChange change;
    change.group = group;
    // Makes apply extend the range to the sources' present element counts, as this record names no
    // elements itself.
    change.setCount = true;
    change.originator = this;
    change.layout = entries.sources()[0].values->layout();
    apply(entries.sources(), entries.destinations(), change, CAudioParamChangeOptions{});
}

// --- computing

int32_t CAudioParamFilter::computeElement(CEntries, int32_t, int32_t, double*)
{
    // With nothing filled, apply gives each destination its present components back.
    return 0;
}

void CAudioParamFilter::apply(CEntries sources, CEntries destinations, const CAudioParamChange& change,
                              const CAudioParamChangeOptions& options)
{
    // A change of all groups is computed from group 0, but the outgoing record keeps the
    // every-group marker.
    const int32_t group = change.isEveryGroup() ? 0 : change.group;
    const int32_t first = std::max(change.firstElement, 0);
    int32_t count = std::max(change.elementCount, 0);
    // Stretches the range to the end of the longest source. With first 1, an elementCount of 1 and
    // a source of 4 elements, count becomes max(1, 4 - 1) = 3, covering elements 1 to 3.
    if (change.setCount)
        for (const CEntry& source : sources)
            if (source.hasLayout())
                count = std::max(count, source.values->elementCount(group) - first);

    // Per destination: its elements of the range, component 0 computed (or
    // kept), further components kept.
    // A destination without layout takes no change of a single group.
    CArray<double, 8> values[kMaxParams];
    const int32_t destinationCount = std::min(int32_t(destinations.size()), kMaxParams);
    for (int32_t d = 0; d < destinationCount; ++d)
        if (destinations[d].hasLayout())
            values[d].resize(count * destinations[d].values->layout().elementSize);
    for (int32_t i = 0; i < count; ++i) {
        double computed[kMaxParams] = {};
        // Clamped so that a wrong return value cannot lead the loop below past the destinations.
        const int32_t filled = std::clamp(computeElement(sources, group, first + i, computed), 0, destinationCount);
        for (int32_t d = 0; d < destinationCount; ++d) {
            const CEntry& destination = destinations[d];
            if (!destination.hasLayout())
                continue;
            const int32_t esize = destination.values->layout().elementSize;
            // Copies the whole element first, then overwrites component 0. With an element size of
            // 2, element i = 1 occupies slots 2 and 3: slot 2 takes the computed value and slot 3
            // keeps the present one.
            std::memcpy(values[d].data() + i * esize, destination.values->element(group, first + i),
                        size_t(esize) * sizeof(double));
            if (d < filled)
                values[d][i * esize] = computed[d];
        }
    }
    for (int32_t d = 0; d < destinationCount; ++d) {
        const CEntry& destination = destinations[d];
        if (!destination.hasLayout())
            continue;
        // Group, setCount and originator carry over from the source's change, while range, layout,
        // values and items are replaced to suit the destination.
        CAudioParamChange out = change;
        out.firstElement = first;
        out.elementCount = count;
        out.layout = destination.values->layout();
        out.values = values[d].data();
        out.items = &destination.values->dataItems();
        destination.param->setValues(out, &destination.guard, options);
    }
}

void CAudioParamFilter::setDestination(const CEntry& destination, int32_t group, double value,
                                       const void* originator, const CAudioParamChangeOptions& options)
{
    // The destination must have a layout of at least one component, because the buffer is sized
    // from it and element[0] is written.
    const CAudioParamLayout layout = destination.values->layout();
    CArray<double, 8> element;
    element.resize(layout.elementSize);
    std::memcpy(element.data(), destination.values->element(group == CAudioParamChange::kEveryGroup ? 0 : group, 0),
                size_t(layout.elementSize) * sizeof(double));
    element[0] = value;

    CAudioParamChange change;
    change.group = group;
    change.firstElement = 0;
    change.elementCount = 1;
    change.setCount = true;
    change.originator = originator;
    change.layout = layout;
    change.values = element.data();
    change.items = &destination.values->dataItems();
    destination.param->setValues(change, &destination.guard, options);
}

} // namespace zel
