/*
 * Fetches visualisation data at the pace of a timer and hands it to listeners. A tick counts
 * silence, updates the measured rate and sends a request; the answer comes back through
 * vizDataReceived, which first delivers stored records that have become due and then reads the new
 * ones, storing those still in the future. Listener calls may change the listener map while it is
 * in use, so the code collects its targets before calling and looks entries up again once
 * listenerGeneration_ has moved.
 */
#include "UI/Viz/CVizExchange.h"

#include "Core/CAttrValue.h"
#include "Other/CParamMessageReader.h"
#include "Other/VizDataPayload.h"
#include "Platform/CMainLoop.h"
#include "UI/Viz/CVizListener.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zel {

namespace {

// The timer runs at most this often; a larger "fps" is taken as this.
constexpr double kMaxFrameRate = 1000.0;
// Below this "inactive-timeout" (seconds), the default timeout applies.
constexpr double kMinTimeout = 0.01;
constexpr double kDefaultTimeout = 0.5;

// "fps" as a frame rate: at least 1, at most the timer's own limit.
double frameRateOf(double fps)
{
    // Written as a negation so that a value that is not a number also gives 1.
    if (!(fps >= 1.0))
        return 1.0;
    return std::min(fps, kMaxFrameRate);
}

uint64_t nowNs()
{
    return CMainLoop::instance().nowNs();
}

// The record's header numbers as signed values.
bool isOwnData(uint32_t headerNumber)
{
    // True from 0x80000000 upwards.
    return int32_t(headerNumber) < 0;
}

// `a` is compared exactly, with no kAny case, unlike `b` and `c`. With b = 5, a record of group 7
// passes at export slot 3 but not at 0xFFFFFFFE, which is negative as a signed number.
bool accepts(const CVizExchange::CListenerEntry& entry, const CAudioVizData& record)
{
    return entry.a == record.exportSlot &&
        (entry.b == CVizExchange::kAny || entry.b == record.group || !isOwnData(record.exportSlot)) &&
        (entry.c == CVizExchange::kAny || entry.c == record.source || record.source == CVizExchange::kAny);
}

} // namespace

CVizExchange::CVizExchange() : lastTickNs_(nowNs())
{
}

CVizExchange::~CVizExchange() = default;

CError* CVizExchange::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    frameRate_ = frameRateOf(getAttrDouble("fps"));
    // Both smoothing stages and the estimate start at the configured rate, so the first requests
    // do not have to climb from 1.
    period1_ = 1.0 / frameRate_;
    period2_ = period1_;
    estimate_ = frameRate_;
    client_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    client_.required = true;
    active_ = true;
    if (CAudioInterfaceClient* client = client_.get()) {
        client->setVizProcessor(this);
        client->requestExportSlotNames();
    }
    return nullptr;
}

void CVizExchange::uninit()
{
    if (CAudioInterfaceClient* client = client_.resolve()) {
        // Another processor may have been set since; it must stay.
        if (client->getVizProcessor() == this)
            client->setVizProcessor(nullptr);
        for (auto& name : listeners_)
            for (auto& entry : name.value)
                client->unlistenViz(entry.value.listenId);
    }
    CObject::uninit();
}

void CVizExchange::removeChild(CObject* child)
{
    if (child == timer_)
        timer_ = nullptr;
    CObject::removeChild(child);
}

// --- the timer

CError* CVizExchange::attrFps(CAttrValue& value)
{
    frameRate_ = frameRateOf(value.getDouble(0.0));
    double timeout = getAttrDouble("inactive-timeout");
    if (!(timeout >= kMinTimeout))
        timeout = kDefaultTimeout;
    // A timeout of 0.5 s at 25 frames gives ceil(12.5) = 13 ticks. The upper bound keeps the
    // conversion to 32 bits in range for huge timeouts.
    silenceLimit_ = uint32_t(std::min(std::ceil(timeout * frameRate_), double(UINT32_MAX - 1)));

    if (timer_ != nullptr) {
        if (CError* error = timer_->setAttributeDouble("fps", frameRate_))
            return CError::add(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    CAttrMap attributes;
    attributes.get("fps").setDouble(frameRate_);
    attributes.get("order-asc").setInt(kTimerOrder);
    CObject* timer = nullptr;
    if (CError* error =
            createChild(&timer, getAttrString("timer-tag"), CString(kTimerName), false, &attributes, nullptr))
        return CError::add(error, ZEL_HERE, getFullName());
    // Set only after creation succeeded, so after a failure the next "fps" tries to make the timer
    // again.
    timer_ = timer;
    // The first tick is measured from here, not from the exchange's construction.
    lastTickNs_ = nowNs();
    listenObject(timer->getFullName(), CString("tick"), CString(kTimerEvent));
    return nullptr;
}

CError* CVizExchange::onTimer()
{
    // While stopped, the silence counts stand still, but the estimate and the requests go on.
    if (active_)
        countSilence();
    const uint64_t now = nowNs();
    // The subtraction is unsigned and would wrap to a huge value if the clock had not moved
    // forward.
    const double dt = now > lastTickNs_ ? double(now - lastTickNs_) * 1e-9 : 0.0;
    lastTickNs_ = now;
    updateEstimate(dt);
    const double rate = std::max(1.0, double(roundToInt32(estimate_)));
    if (CAudioInterfaceClient* client = client_.get())
        client->requestVizData(rate);
    return nullptr;
}

void CVizExchange::countSilence()
{
    // Counting first, calls after: a listener may change the maps.
    CObjArray<CListenerRef> stopped;
    for (auto& name : listeners_)
        for (auto& node : name.value) {
            CListenerEntry& entry = node.value;
            // A count beyond the limit (the rate was lowered meanwhile)
            // counts as reached.
            if (entry.silentTicks < silenceLimit_) {
                ++entry.silentTicks;
            } else if (!entry.silent) {
                // With a limit of 30, thirty ticks without data raise the count to 30 and the
                // thirty-first lands here. New entries start out silent, so a listener that never
                // had data is not collected.
                CListenerRef* ref = stopped.add();
                ref->name = name.key;
                ref->listener = node.key;
            }
        }
    if (!stopped.isEmpty())
        tellInactive(stopped, false);
}

// Smooths the tick length twice, then moves the estimate towards the resulting rate. The weight k
// falls from 0.35 at low rates towards 0.05 at high ones, so fast timers are averaged over more
// ticks; at an estimate of 60 it is about 0.176.
void CVizExchange::updateEstimate(double dt)
{
    const double t = std::tanh(estimate_ / 60.0);
    const double k = 0.35 - 0.3 * t * t;
    period1_ += (dt - period1_) * k;
    period2_ += (period1_ - period2_) * k;
    // The tiny addend avoids a division by zero when the smoothed period is 0.
    const double measured = std::clamp(1.0 / (period2_ + 1e-15), kMinRate, kMaxRate);
    const double d = measured - estimate_;
    // Small differences are damped most: the factor runs from 0.02 near zero to almost 1. From 60
    // towards a measured 68 it is about 0.77, and the estimate moves to about 61.08.
    estimate_ += (std::tanh(std::fabs(d) * 0.125) * 0.98 + 0.02) * k * d;
}

void CVizExchange::tellInactive(const CObjArray<CListenerRef>& refs, bool always)
{
    for (const CListenerRef* ref : refs) {
        CListenerEntry* entry = findEntry(ref->listener, ref->name);
        if (entry == nullptr || (entry->silent && !always))
            continue; // removed meanwhile, or told already
        // Marked before the call, because the listener may remove itself in it and `entry` would
        // then be gone.
        entry->silent = true;
        ref->listener->onVizInactive();
    }
}

// --- messages of the client

void CVizExchange::vizStart()
{
    active_ = true;
}

// Pauses the silence counting alone: pending records stay, and data that still arrives is
// delivered.
void CVizExchange::vizStop()
{
    active_ = false;
}

void CVizExchange::vizClear()
{
    pending_.clear();
    CObjArray<CListenerRef> all;
    for (auto& name : listeners_)
        for (auto& node : name.value) {
            CListenerRef* ref = all.add();
            ref->name = name.key;
            ref->listener = node.key;
        }
    // `always` is set, so listeners already marked silent are told again.
    tellInactive(all, true);
}

CError* CVizExchange::vizDataReceived(CParamMessageReader& payload)
{
    double now = 0.0;
    if (CError* error = payload.readF64(now))
        return CError::add(error, ZEL_HERE, getFullName());
    // Stored records go out before the new ones are read, so they are delivered even if reading
    // the groups then fails.
    deliverDue(now);
    if (CError* error = readGroups(payload, now))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// The pointers kept here lead into the listener map and hold only as long as the generation stored
// with them is current.
void CVizExchange::findTargets(const CString& name, CDeliveryTargets& found)
{
    found.targets.clear();
    if (CListenerMap* entries = listeners_.lookup(name))
        for (auto& node : *entries)
            found.targets.add({node.key, &node.value});
    found.found = true;
    found.generation = listenerGeneration_;
}

void CVizExchange::deliver(const CString& name, const CAudioVizData& record, CDeliveryTargets& found)
{
    // The listeners as they are now. While no listener is added or removed
    // their entries stay where they are; after a change each is looked up
    // again, since an earlier call may have removed it.
    if (!found.found || found.generation != listenerGeneration_)
        findTargets(name, found);
    const CArray<CDeliveryTarget, 8>& targets = found.targets;
    const uint32_t generation = found.generation;
    // A listener added during this loop is not among the targets and misses this record; the next
    // deliver sees the changed generation and finds it.
    for (int32_t i = 0; i < targets.count(); ++i) {
        CVizListener* listener = targets[i].listener;
        CListenerEntry* entry = generation == listenerGeneration_ ? targets[i].entry : findEntry(listener, name);
        if (entry == nullptr || !accepts(*entry, record))
            continue;
        // Reset before the call, since the entry may not outlive it. Clearing `silent` is what
        // allows a later onVizInactive.
        entry->silentTicks = 0;
        entry->silent = false;
        listener->onVizData(name, record);
    }
}

CError* CVizExchange::readGroups(CParamMessageReader& payload, double now)
{
    CDeliveryTargets targets;
    return readVizDataGroups(payload, [this, now, &targets](const CString& name, CVizRecordRead& read) {
        const CAudioVizData& record = read.record();
        // A new group may have another name, so the targets of the last one must not be reused.
        if (read.firstOfGroup())
            targets.found = false;
        if (record.time <= now) {
            deliver(name, record, targets);
            return;
        }
        // Records with the same time share one list; the reference lets a new list be stored
        // straight into the map.
        CPendingList*& list = pending_[record.time];
        if (list == nullptr)
            list = new CPendingList();
        CPendingRecord* entry = list->add();
        entry->name = name;
        // Takes the record over from the reader; the pending entry releases it when destroyed.
        entry->record = read.take();
    });
}

void CVizExchange::deliverDue(double now)
{
    // Fetches the first node anew each round, as a listener's call may have changed the map. With
    // times 1.0, 1.5 and 2.0 and now = 1.5, the first two are delivered and 2.0 stays.
    for (auto* node = pending_.first(); node != nullptr && node->key <= now; node = pending_.first()) {
        // Out of the map before any listener runs.
        CPendingList* list = node->value;
        // The map owns its values, so without this the erase would delete the list about to be
        // walked.
        node->value = nullptr;
        pending_.erase(node);
        for (const CPendingRecord* entry : *list) {
            CDeliveryTargets targets;
            deliver(entry->name, *entry->record, targets);
        }
        delete list;
    }
}

CError* CVizExchange::exportSlotNamesReceived(CParamMessageReader& payload)
{
    // Read whole before the map changes: a short message keeps the names.
    CTreeMap<uint32_t, CString> names;
    if (CError* error =
            readExportSlotNames(payload, [&names](uint32_t slot, const CString& name) { names[slot] = name; }))
        return CError::add(error, ZEL_HERE, getFullName());
    // Replaces the whole map, so slots absent from the message disappear. The event follows, and
    // its handlers see the new names.
    exportSlotNames_ = std::move(names);
    if (CError* error = raiseEvent(CString(kExportSlotNamesChangedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- listeners

void CVizExchange::addListener(CVizListener* listener, const CString& name, uint32_t a, uint32_t b, uint32_t c)
{
    // The existing entry keeps its filter; to change it, remove the listener first.
    if (findEntry(listener, name) != nullptr)
        return;
    CAudioInterfaceClient* client = client_.get();
    CListenerEntry entry;
    entry.listenId = client != nullptr ? client->listenViz(a, name) : 0;
    entry.a = a;
    entry.b = b;
    entry.c = c;
    listeners_[name][listener] = entry;
    // Makes a delivery in progress stop using the entry pointers it collected.
    ++listenerGeneration_;
}

void CVizExchange::removeListener(CVizListener* listener, const CString& name)
{
    auto* names = listeners_.find(name);
    if (names == nullptr)
        return;
    auto* node = names->value.find(listener);
    if (node == nullptr)
        return;
    // The id is read from the node, so this must come before the erase.
    if (CAudioInterfaceClient* client = client_.get())
        client->unlistenViz(node->value.listenId);
    names->value.erase(node);
    if (names->value.isEmpty())
        listeners_.erase(names);
    ++listenerGeneration_;
}

CVizExchange::CListenerEntry* CVizExchange::findEntry(CVizListener* listener, const CString& name)
{
    CListenerMap* entries = listeners_.lookup(name);
    return entries != nullptr ? entries->lookup(listener) : nullptr;
}

const CVizExchange::CListenerEntry* CVizExchange::findListener(CVizListener* listener, const CString& name) const
{
    CListenerMap* entries = listeners_.lookup(name);
    return entries != nullptr ? entries->lookup(listener) : nullptr;
}

// Counts records, not times: lists of 3 and 1 give 4. A list being delivered has already left the
// map and is not included.
uint32_t CVizExchange::pendingRecordCount() const
{
    uint32_t n = 0;
    for (auto& node : pending_)
        n += uint32_t(node.value->count());
    return n;
}

} // namespace zel
