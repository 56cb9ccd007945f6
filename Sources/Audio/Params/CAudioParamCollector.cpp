#include "Audio/Params/CAudioParamCollector.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParamRegistryHooks.h"
#include "Audio/Params/CAudioParamSharedParam.h"
#include "Core/CMemPool.h"

#include <mutex>
#include <utility>

namespace zel {

CAudioParamCollector::CAudioParamCollector() = default;

CAudioParamCollector::~CAudioParamCollector()
{
    // First: they listen to this collector and to its parameters.
    for (int32_t i = sharedParams_.count() - 1; i >= 0; --i)
        delete sharedParams_[i];
    sharedParams_.clear();
    delete std::exchange(sharedChanges_, nullptr);
    freeChangeList(std::exchange(pending_, nullptr));
}

CError* CAudioParamCollector::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE);
    if (CError* error = findObjectByAttr(env_, CString("env"), true))
        return CError::add(error, ZEL_HERE);
    active_ = false;
    return nullptr;
}

// --- parameters

CAudioParam* CAudioParamCollector::getSharedParam(const CString& name)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto* entry = params_.findOrInsert(name);
    CAudioParam* param = &entry->value;
    if (param->getOwner() != nullptr)
        return param;
    param->attach(this, &entry->key);
    if (active_)
        offerToRegistries(param);
    return param;
}

const CString& CAudioParamCollector::resolveRemap(const CString& name) const
{
    // At most one step per entry: a table with a cycle ends the walk instead
    // of looping.
    const CString* current = &name;
    for (uint32_t steps = 0; steps < remaps_.count(); ++steps) {
        const CRemapEntry* entry = remaps_.lookup(*current);
        if (entry == nullptr)
            break;
        current = &entry->replacement;
    }
    return *current;
}

CAudioParam* CAudioParamCollector::getSharedParamRemapped(const CString& name)
{
    return getSharedParam(resolveRemap(name));
}

bool CAudioParamCollector::isRemapped(const CString& name) const
{
    const CRemapEntry* entry = remaps_.lookup(name);
    return entry != nullptr && entry->replacement != name;
}

void CAudioParamCollector::adoptParam(CAudioParam* param, const CString* name)
{
    if (param->getOwner() != nullptr)
        return;
    param->attach(this, name);
    if (active_)
        offerToRegistries(param);
}

uint32_t CAudioParamCollector::paramCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return params_.count();
}

void CAudioParamCollector::addNameRemap(const CString& name, const CString& replacement)
{
    CRemapEntry& entry = remaps_[name];
    entry.replacement = replacement;
    ++entry.useCount;
}

void CAudioParamCollector::releaseNameRemap(const CString& name)
{
    auto* node = remaps_.find(name);
    if (node != nullptr && --node->value.useCount == 0)
        remaps_.erase(node);
}

// --- shared parameters

void CAudioParamCollector::addSharedParam(const CString& paramName, CAppData* store, const CString& recordName)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (sharedChanges_ == nullptr)
        sharedChanges_ = new CSharedChanges(*this);
    auto* shared = new CSharedParam();
    sharedParams_.add(shared);
    shared->bind(store, recordName, this, paramName);
}

CAudioParamCollector::CSharedChanges& CAudioParamCollector::sharedChanges()
{
    // Made before the first shared parameter binds, and gone after the last.
    return *sharedChanges_;
}

int32_t CAudioParamCollector::sharedParamCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return sharedParams_.count();
}

// --- registries

void CAudioParamCollector::offerToRegistries(CAudioParam* param)
{
    const CString& name = param->getName();
    for (CAudioParamRegistryHooks* registry : registries_)
        if (registry->isEnumeratedRegistry() && registry->offerParam(name, param))
            return;
    for (CAudioParamRegistryHooks* registry : registries_)
        if (!registry->isEnumeratedRegistry())
            registry->offerParam(name, param);
}

void CAudioParamCollector::rebuildRegistryList()
{
    // Longer prefixes (more specific registries) first; equal lengths keep
    // their registration order.
    registries_.clear();
    for (auto* node = registryIndex_.last(); node != nullptr; node = decltype(registryIndex_)::prev(node))
        for (CAudioParamRegistryHooks* registry : node->value)
            registries_.add(registry);
}

void CAudioParamCollector::addRegistry(CAudioParamRegistryHooks* registry)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    registryIndex_[registry->hierarchyPrefixLength()].add(registry);
    rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistryHooks* registry)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (CRegistryArray* entry = registryIndex_.lookup(registry->hierarchyPrefixLength())) {
        const int32_t i = entry->indexOf(registry);
        if (i >= 0)
            entry->removeAt(i);
    }
    rebuildRegistryList();
}

CAudioParamRegistryHooks* CAudioParamCollector::findRegistry(const CString& fullName)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    for (CAudioParamRegistryHooks* registry : registries_)
        if (registry->registryFullName() == fullName)
            return registry;
    return nullptr;
}

void CAudioParamCollector::activate()
{
    CRegistryArray registries;
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        if (active_)
            return;
        active_ = true;
        for (auto* entry = params_.first(); entry != nullptr; entry = decltype(params_)::next(entry))
            offerToRegistries(&entry->value);
        registries = registries_;
    }
    // Outside the collector mutex: a registry holds its own mutex when it
    // asks the collector for a parameter, so the collector's never comes
    // before a registry's.
    for (int32_t i = 0; i < registries.count(); ++i)
        registries[i]->applyInitialProgram();
}

// --- changes

void CAudioParamCollector::appendChange(CAudioParam* param, const CAudioParamChange& change, bool immediate)
{
    if (immediate) {
        param->applyAudioChange(change);
        // A change of the parameter that still waits in the pending list is
        // older: applied at the next chunk it would bring back its value over
        // this one. The record follows it there, so the audio side ends at the
        // newest value either way.
        if (!hasPendingChange(param))
            return;
    }
    if (env_ == nullptr)
        return; // a collector whose init failed has no audio side
    // The node (and its copy of the values) is made before the lock.
    auto* node = new CAudioParamChangeList::CNode(param, change);
    {
        std::lock_guard<CSpinLock> hold(env_->lock());
        if (pending_ == nullptr)
            pending_ = newChangeList();
        // While processing is stopped nobody drains the list: repeated
        // changes of one group collapse into one node.
        if (env_->isProcessingLocked() || !pending_->mergeLast(param, change))
            pending_->link(std::exchange(node, nullptr));
    }
    delete node; // merged: the unused node goes once the lock is released
}

bool CAudioParamCollector::hasPendingChange(const CAudioParam* param)
{
    if (env_ == nullptr)
        return false;
    std::lock_guard<CSpinLock> hold(env_->lock());
    for (const CAudioParamChangeList::CNode* node = pending_ != nullptr ? pending_->first() : nullptr; node != nullptr;
         node = node->next)
        if (node->param == param)
            return true;
    return false;
}

void CAudioParamCollector::handOverChanges(CAudioParamChangeList*& list)
{
    if (list == nullptr || list->isEmpty() || env_ == nullptr)
        return;
    std::lock_guard<CSpinLock> hold(env_->lock());
    if (pending_ == nullptr)
        pending_ = std::exchange(list, nullptr);
    else if (env_->isProcessingLocked())
        pending_->append(*list);
    else
        pending_->appendMerged(*list);
}

CAudioParamChangeList* CAudioParamCollector::takeChanges()
{
    if (env_ == nullptr || !env_->tryLockBounded())
        return nullptr;
    std::lock_guard<CSpinLock> hold(env_->lock(), std::adopt_lock);
    return std::exchange(pending_, nullptr);
}

CAudioParamChangeList* CAudioParamCollector::takeChangesLocked()
{
    return std::exchange(pending_, nullptr);
}

void CAudioParamCollector::applyChanges(const CAudioParamChangeList& list)
{
    for (const CAudioParamChangeList::CNode* node = list.first(); node != nullptr; node = node->next)
        node->param->applyAudioChange(node->change);
}

CAudioParamChangeList* CAudioParamCollector::newChangeList()
{
    return poolNew<CAudioParamChangeList>();
}

void CAudioParamCollector::freeChangeList(CAudioParamChangeList* list)
{
    poolDelete(list);
}

} // namespace zel
