/*
 * Connects one collector to the shared export table, both as an owner of table slots and as a
 * listener to those of other instances. Parameter changes arrive through queued listeners, which
 * republish the names and, for the slot parameter, set a flag. The next block takes that flag and
 * `applyExportSlots` brings the claims in line with the parameter. While a slot is claimed, remote
 * listens are added to the collector's own listener counts, and `publish` uses those counts to
 * decide which records go out. `join` must come before the table is used, and `leave` gives back
 * claims and names.
 */
#include "Audio/Viz/CAudioVizExport.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CVizExportTable.h"
#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CLog.h"
#include "Core/COutputStream.h"

#include <utility>

namespace zel {

namespace {

// The naming parameters the product's instances share.
constexpr const char* kGroupNamesParam = "plugin.modMain.io-params.group-names";
constexpr const char* kInstanceNameParam = "plugin.modMain.instance-name";
constexpr const char* kHostTrackNameParam = "plugin.modMain.host-track-name";

} // namespace

// --- listeners

void CAudioVizExportParamListener::attach(CAudioParamCollector* collector, CAudioParam* param)
{
    collector_ = collector;
    CUpdateNotifier::addListener(this, collector, intptr_t(param));
}

void CAudioVizExportParamListener::detach()
{
    // Leaves the notifier first, so that no new work can be queued after the cancel below. A
    // second call, as from the destructor after `leave`, finds no collector and cancels nothing.
    CUpdateNotifier::addListener(this, nullptr, 0);
    if (collector_ != nullptr)
        collector_->cancelNotifications(this);
    collector_ = nullptr;
}

void CAudioVizExportParamListener::update(const CUpdateRecord*)
{
    if (collector_ != nullptr)
        collector_->queueNotification(this, 0, 0.0);
}

void CAudioVizCollector::CExportSlotParamListener::onQueuedNotification(uint32_t, double)
{
    part_.onSlotParamChanged();
}

void CAudioVizCollector::CNameParamListener::onQueuedNotification(uint32_t, double)
{
    part_.updateNames();
}

// --- joining and leaving

CAudioVizExport::CAudioVizExport(CAudioVizCollector& owner) : owner_(owner)
{
    // Filled explicitly because `kNoSlot` is -1; a zeroed array would name table slot 0 for every
    // group.
    for (int32_t& slot : exportSlots_)
        slot = kNoSlot;
}

CAudioVizExport::~CAudioVizExport() = default;

void CAudioVizExport::join(const CString& slotParamName, const CString& option1Name, const CString& option2Name)
{
    table_ = joinVizExportTable(instance_);
    versionSeenByRequests_ = kVersionUnseen;
    versionSeenByCollection_ = kVersionUnseen;
    CAudioParamCollector* params = owner_.getParamCollector();
    slotParam_ = params->getSharedParam(slotParamName);
    slotListener_.attach(params, slotParam_);
    const CString names[] = {CString(kGroupNamesParam), CString(kInstanceNameParam), CString(kHostTrackNameParam),
                             option1Name, option2Name};
    for (int32_t i = 0; i < int32_t(CNameParam::count); ++i) {
        // An empty option name leaves its parameter null, which `readGroupValues` turns into 0.
        if (names[i].isEmpty())
            continue;
        nameParams_[i] = params->getSharedParam(names[i]);
        nameListeners_[i].attach(params, nameParams_[i]);
    }
    // Comes last, since the names are built from the parameters found above.
    updateNames();
}

void CAudioVizExport::leave()
{
    // Detached before the names are removed, so that no queued `updateNames` is left to put them
    // back.
    slotListener_.detach();
    for (auto& listener : nameListeners_)
        listener.detach();
    if (table_ == nullptr)
        return;
    for (int32_t g = 0; g < kGroupCount; ++g)
        if (claims_[g] != nullptr) {
            table_->releaseSlot(exportSlots_[g], instance_);
            claims_[g] = nullptr;
        }
    claimCount_ = 0;
    // Also the names of slots it selected but never owned: a name of an
    // instance that is gone must not come to show.
    table_->setExportNames(CAudioVizSlotManager::CNameMap(), instance_);
}

// --- parameters and names

void CAudioVizExport::readGroupValues(CAudioParam* param, CGroupValues& out)
{
    // Zeroed up front, so a missing parameter, an invalid layout or one that holds items all read
    // as 0, which means no export for the slot parameter.
    for (int32_t& value : out)
        value = 0;
    if (param == nullptr)
        return;
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    const CAudioParamStorage& values = param->currentValues();
    if (values.isLayoutValid() && !values.layout().holdsItems())
        for (int32_t g = 0; g < kGroupCount; ++g)
            out[g] = roundToInt32(values.value(g, 0, 0));
    releaseParamLock(guard);
}

void CAudioVizExport::readExportSlots(CGroupValues& out)
{
    readGroupValues(slotParam_, out);
    for (int32_t& value : out) {
        if (value < 0 || value > kHighestSlotValue) {
            logOnce(badSlotValueLogged_, "Export slot value outside 0 to 48:", value);
            value = 0;
        }
        // Maps 1 to table slot 0 and 48 to 47. A value of 49 is logged, becomes 0 and ends as -1.
        value -= 1; // kNoSlot for 0
    }
}

CString CAudioVizExport::instanceName() const
{
    CAudioParam* instance = nameParam(CNameParam::instanceName);
    CString name = instance ? instance->getString(0, 0) : CString();
    if (name.isEmpty()) {
        CAudioParam* track = nameParam(CNameParam::hostTrackName);
        name = track ? track->getString(0, 0) : CString();
        name.replaceAll("`", "'"); // the backquote separates the options
    }
    return name;
}

void CAudioVizExport::updateNames()
{
    // Nothing is published until a table has been joined.
    if (table_ == nullptr)
        return;
    CGroupValues slots;
    CGroupValues option1;
    CGroupValues option2;
    readExportSlots(slots);
    readGroupValues(nameParam(CNameParam::option1), option1);
    readGroupValues(nameParam(CNameParam::option2), option2);
    const CString instance = instanceName();

    CAudioVizSlotManager::CNameMap names;
    CAudioParam* groupNames = nameParam(CNameParam::groupNames);
    CAudioParamLock guard;
    acquireParamLock(guard, groupNames, nullptr);
    for (int32_t g = 0; g < kGroupCount; ++g) {
        if (slots[g] == kNoSlot)
            continue;
        // Shown numbers start at 1: table slot 4 is listed as "5: ".
        CString name = CString::fromInt(slots[g] + 1);
        name.append(": ");
        name.append(instance);
        name.append(" (");
        name.append(groupNames->getString(0, g));
        name.append(")`opt1=");
        name.append(CString::fromInt(option1[g]));
        name.append("`opt2=");
        name.append(CString::fromInt(option2[g]));
        names[slots[g]] = name; // a later group on the same slot replaces an earlier one
    }
    // Released before the table is called, so the parameter lock is not held while the table
    // stores the names.
    releaseParamLock(guard);
    table_->setExportNames(names, instance_);
}

void CAudioVizExport::onSlotParamChanged()
{
    // The flag has its own scope, so the environment's lock is free again before `updateNames`
    // takes parameter locks.
    CAudioEnv* env = owner_.getAudioEnv();
    {
        std::lock_guard<CSpinLock> hold(env->lock());
        settingsChanged_ = 1;
    }
    updateNames();
}

void CAudioVizExport::logOnce(std::atomic<bool>& logged, const char* text, int64_t value)
{
    // The exchange lets exactly one caller see false, even when two threads report at the same
    // time.
    if (logged.exchange(true))
        return;
    logFormat("%s %lld ignored // %s", text, static_cast<long long>(value), owner_.getFullName().toStdString().c_str());
}

// --- audio thread

bool CAudioVizExport::takeSettingsChangedLocked()
{
    // Returning early keeps the flag set, so the first block after joining still applies the
    // slots.
    if (table_ == nullptr)
        return false;
    return std::exchange(settingsChanged_, uint8_t(0)) != 0;
}

void CAudioVizExport::collectBlock(bool settingsChanged)
{
    // A failed claim is tried again only when the table's version has moved, which saves rereading
    // the parameter in each block.
    if (retry_) {
        const uint32_t version = table_->namesVersion();
        settingsChanged = settingsChanged || version != versionSeenByCollection_;
        versionSeenByCollection_ = version;
    }
    if (settingsChanged)
        applyExportSlots();
    for (int32_t g = 0; g < kGroupCount; ++g)
        if (claims_[g] != nullptr)
            takeSlotListens(g, *claims_[g]);
}

void CAudioVizExport::applyExportSlots()
{
    CGroupValues next;
    readExportSlots(next);
    // Cleared for this pass; `claim` sets it again for any group that still fails.
    retry_ = 0;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        // A group is left alone when its slot is unchanged and either none or already claimed. An
        // unchanged slot without a claim falls through and is tried again.
        if (next[g] == exportSlots_[g] && (exportSlots_[g] == kNoSlot || claims_[g] != nullptr))
            continue;
        // Must precede the assignment below, because `releaseClaim` passes the old `exportSlots_`
        // entry to the table.
        if (claims_[g] != nullptr)
            releaseClaim(g);
        exportSlots_[g] = next[g];
        if (next[g] != kNoSlot)
            claim(g);
    }
}

void CAudioVizExport::claim(int32_t group)
{
    CAudioVizSlotManager::CSlot* slot = table_->claimSlot(exportSlots_[group], instance_);
    if (slot == nullptr) {
        retry_ = 1;
        return;
    }
    claims_[group] = slot;
    ++claimCount_;
    // The slot may already carry active listens; they are added to the collector's counts here, as
    // `takeSlotListens` only adds changes.
    if (slot->activeListens != nullptr)
        for (const auto& node : *slot->activeListens)
            owner_.updateSlotListeners(owner_.acquireSlot(node.key), node.value, group);
}

void CAudioVizExport::releaseClaim(int32_t group)
{
    CAudioVizSlotManager::CSlot* slot = std::exchange(claims_[group], nullptr);
    --claimCount_;
    // Subtracts exactly what the active listens contributed, before the slot is given back and its
    // map may no longer be used here.
    if (slot->activeListens != nullptr)
        for (const auto& node : *slot->activeListens)
            owner_.updateSlotListeners(owner_.acquireSlot(node.key), -node.value, group);
    table_->releaseSlot(exportSlots_[group], instance_);
}

void CAudioVizExport::takeSlotListens(int32_t group, CAudioVizSlotManager::CSlot& slot)
{
    CAudioVizSlotManager::expireData(slot, owner_.getAudioEnv()->getRunningTime());
    CAudioVizSlotManager::CCountMap* taken = CAudioVizSlotManager::takePendingListens(slot);
    if (taken == nullptr)
        return;
    if (slot.activeListens == nullptr)
        slot.activeListens = poolNew<CAudioVizSlotManager::CCountMap>();
    for (const auto& node : *taken) {
        auto* active = slot.activeListens->findOrInsert(node.key);
        // Pending values are signed changes: 2 active and -2 pending give 0, so the entry is
        // erased, and the collector's own count falls by 2 as well.
        active->value += node.value;
        if (active->value == 0)
            slot.activeListens->erase(active);
        CAudioVizCollector::CSlot* own = owner_.acquireSlot(node.key);
        owner_.updateSlotListeners(own, node.value, group);
        // With no export listener left for this name, its queued records have no reader and are
        // dropped.
        if (own->exportListeners == 0)
            CAudioVizSlotManager::dropQueue(slot, node.key);
    }
    poolDelete(taken);
}

CAudioVizData* CAudioVizExport::publish(CAudioVizCollector::CSlot& slot, CAudioVizData* record)
{
    const uint32_t g = record->group;
    // The range test comes first, as the group indexes both arrays that follow.
    if (g >= uint32_t(kGroupCount) || slot.groupListeners[g] <= 0 || claims_[g] == nullptr)
        return record;
    // `listeners` includes the export listeners, so 3 against 2 means the own editor listens too
    // and needs the original, while 2 against 2 lets the record itself be handed over.
    const bool ownEditorListens = slot.listeners != slot.exportListeners;
    CAudioVizData* exported = ownEditorListens ? CAudioVizData::clone(*record) : record;
    if (exported == nullptr)
        return record; // no memory for the copy: only the export is lost
    exported->exportSlot = uint32_t(exportSlots_[g]);
    exported->time = 0.0;
    CAudioVizSlotManager::pushData(*claims_[g], slot.name, exported, uint32_t(slot.groupListeners[g]),
                                   owner_.getAudioEnv()->getRunningTime());
    // Null tells the caller that the record has been passed to the table and must not be used
    // again.
    return ownEditorListens ? record : nullptr;
}

// --- main thread

void CAudioVizExport::listen(uint32_t tableSlot, const CString& name, int32_t delta)
{
    if (!CAudioVizSlotManager::isValidSlot(tableSlot)) {
        logOnce(badListenLogged_, "Listen to an export slot outside 0 to 47:", tableSlot);
        return;
    }
    if (table_ != nullptr) {
        // The table's count is what reaches the owning instance; `listens_` below keeps this
        // editor's side for its answers.
        if (delta > 0)
            table_->addListen(int32_t(tableSlot), name);
        else
            table_->removeListen(int32_t(tableSlot), name);
    }
    listens_.listen(tableSlot, name, delta);
}

void CAudioVizExport::writeAnswer(COutputStream& out, bool& namesChanged)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Read before the groups are written, so a name change during the writing shows up as a change
    // in the next answer.
    const uint32_t version = table_->namesVersion();
    namesChanged = version != versionSeenByRequests_;
    versionSeenByRequests_ = version;
    listens_.writeGroups(*table_, instance_, out);
}

CError* CAudioVizExport::writeNames(COutputStream& out)
{
    return table_->writeExportNames(out);
}

void CAudioVizExport::resetData()
{
    for (CAudioVizSlotManager::CSlot* slot : claims_)
        if (slot != nullptr)
            CAudioVizSlotManager::dropData(*slot, CAudioVizSlotManager::takeData(*slot));
}

} // namespace zel
