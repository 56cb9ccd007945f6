// CAudioParamRegistry: attributes, the parameters it holds, the preset-name
// listener and the registry mutex.
#include "Audio/Params/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamUndoRecord.h"

#include <utility>

namespace zel {

CAudioParamRegistry::CAudioParamRegistry() : nameListener_(this)
{
}

CAudioParamRegistry::~CAudioParamRegistry()
{
    delete userList_;
    for (int32_t i = programHistories_.count() - 1; i >= 0; --i)
        delete programHistories_[i];
    delete shadowHistory_;
    delete shadowPreset_;
}

// --- set-up

CError* CAudioParamRegistry::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = readAttributes())
        return CError::add(error, ZEL_HERE, getFullName());

    // Asked of the collector before the registry mutex is taken: at init the
    // registry needs no lock for them.
    const CString& presetName = getAttrString(CString("preset-name-param"));
    if (!presetName.isEmpty())
        presetNameParam_ = collector_->getSharedParam(presetName);
    const CString& groupNames = getAttrString(CString("group-names-param"));
    if (!groupNames.isEmpty())
        groupNamesParam_ = collector_->getSharedParam(groupNames);
    CRegistryLock lock(*this);
    currentProgram_ = 0;
    undo_ = dynamic_cast<CAudioParamUndo*>(findObject(getAttrString(CString("param-undo"))));
    if (CError* error = setUpPresetStorage())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CAudioParamRegistry::readAttributes()
{
    prefix_ = CString::concat(getAttrString(CString("hierarchy")), ".");
    const CString& remap = getAttrString(CString("def-name-remap"));
    if (!remap.isEmpty() && !CAudioParamRemapDef::parsePairs(remap, ' ', remapRules_))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                           remap);
    master_ = getAttrBool(CString("is-master"));
    enumerated_ = getAttrBool(CString("is-enumerated"));
    elementEnumerated_ = getAttrBool(CString("is-element-enum"));
    id_ = getAttrString(CString("id"));
    globalStorable_ = getAttrBool(CString("is-global-param-storable"));
    defaultPresetLoaded_ = false;
    if (CError* error = findObjectByAttr(collector_, CString("param-collector"), true))
        return CError::add(error, ZEL_HERE);
    presetNaming_ = getAttrString(CString("preset-naming"));
    return nullptr;
}

CError* CAudioParamRegistry::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    if (presetNameParam_ != nullptr)
        CUpdateNotifier::addListener(&nameListener_, collector_,
                                     intptr_t(CAudioParamChangeNotice::keyOf(presetNameParam_)));
    collector_->addRegistry(this);
    return nullptr;
}

void CAudioParamRegistry::uninit()
{
    if (presetNameParam_ != nullptr) {
        if (!master_ && !enumerated_)
            unlinkParams();
        CUpdateNotifier::addListener(&nameListener_, nullptr, 0);
        // A rename still queued must not reach a registry that is gone.
        collector_->cancelNotifications(&nameListener_);
    }
    if (collector_ != nullptr)
        collector_->removeRegistry(this);
    CObject::uninit();
}

void CAudioParamRegistry::unlinkParams()
{
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    for (const auto& node : params_)
        if (node.value != presetNameParam_)
            node.value->removeRegistry(this);
}

// --- parameters

bool CAudioParamRegistry::offerParam(const CString& fullName, CAudioParam* param)
{
    // Code unit by code unit, 8-bit and 32-bit texts alike.
    if (fullName.length() <= prefix_.length() || !fullName.startsWith(prefix_))
        return false;
    std::lock_guard<std::recursive_mutex> hold(pendingMutex_);
    CPending* entry = pending_.add();
    entry->param = param;
    entry->name = fullName;
    // A plain registry that shows a preset name hears of edits of its
    // parameters, which mark that name "User".
    if (presetNameParam_ != nullptr && !enumerated_ && !master_ && param != presetNameParam_)
        param->addRegistry(this);
    return true;
}

void CAudioParamRegistry::flushPendingParams()
{
    std::lock_guard<std::recursive_mutex> hold(pendingMutex_);
    // Last to first: of two entries with one key, the first offered stays.
    for (int32_t i = pending_.count() - 1; i >= 0; --i) {
        const CPending* entry = pending_[i];
        params_[entry->name.substring(int32_t(prefix_.length()))] = entry->param;
    }
    pending_.clear();
}

CAudioParam* CAudioParamRegistry::findParam(const CString& key)
{
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    CAudioParam* const* found = params_.lookup(key);
    return found != nullptr ? *found : nullptr;
}

void CAudioParamRegistry::forEachCapturedParam(const CParamVisit& visit)
{
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    for (const auto& node : params_) {
        CAudioParamLock guard;
        acquireParamLock(guard, node.value, nullptr);
        if (passesStorageRule(node.value->getDefinition(), true))
            visit(node.key, *node.value, guard);
    }
}

bool CAudioParamRegistry::passesStorageRule(const CAudioParamInfo* definition, bool persistent) const
{
    return definition != nullptr &&
        (definition->storable || (persistent && definition->persistent) || (globalStorable_ && definition->global));
}

void CAudioParamRegistry::notifyRegistryChange(const void* source)
{
    const CUpdateRecord record{source, 0};
    CUpdateNotifier::notify(&record);
}

// --- the registry mutex and the deferred rename

void CAudioParamRegistry::lockRegistry()
{
    registryMutex_.lock();
    ++registryDepth_;
}

void CAudioParamRegistry::unlockRegistry()
{
    // The outermost level performs a rename that waited for the mutex; it
    // runs before the mutex is released, so no other registry operation
    // comes between.
    const bool outermost = registryDepth_ == 1;
    if (outermost)
        while (renamePending_.exchange(false))
            renameFromPresetName();
    --registryDepth_;
    registryMutex_.unlock();
    // A rename that arrived while the mutex was being released: taken up
    // here unless another thread holds the mutex (its release does it).
    if (outermost && renamePending_.load() && registryMutex_.try_lock()) {
        ++registryDepth_;
        unlockRegistry();
    }
}

void CAudioParamRegistry::onPresetNameChange(const CUpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (notice == nullptr || notice->sender == self() || notice->change.group != 0)
        return;
    // Only the master renames a program. The rename takes the registry
    // mutex, so it waits until the instance's last parameter is released.
    if (master_ && !renamePending_.exchange(true))
        collector_->queueNotification(&nameListener_, 0, 0.0);
}

void CAudioParamRegistry::onQueuedRename()
{
    // Never waits: a thread that holds the registry mutex performs the
    // pending rename when it releases its outermost level.
    if (renamePending_.load() && registryMutex_.try_lock()) {
        ++registryDepth_;
        unlockRegistry();
    }
}

void CAudioParamRegistry::renameFromPresetName()
{
    CString text;
    {
        CAudioParamLock guard;
        acquireParamLock(guard, presetNameParam_, nullptr);
        text = presetNameParam_->getString(0, 0);
    }
    const CString name = CString::concat(CString::concat(id_, ":"), text);
    // A program that already has the name is not announced again.
    if (currentProgram_ < sessionBank_.count() && sessionBank_.preset(currentProgram_)->name == name)
        return;
    setPresetName(name, {.withUndo = false, .updateBank = true, .updateParam = false}, self(), nullptr, 0);
}

} // namespace zel
