/*
 * Sorts a definition's children into typed lists by testing their class with dynamic_cast.
 * initChilds() lets the base initialise the children, then offers each to fileChild() and hands an
 * unclaimed plain object to fileGroup(), which looks one level deeper. Both build paths with
 * relativePath(), the same leading-dot form that findParamInfo() compares against. The lists hold
 * plain pointers to the children, so they are valid only while those children live.
 */
#include "Audio/Processes/CAudioProcessDefBaseInit.h"

#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Params/CAudioParamSharedStorage.h"

namespace zel {

namespace {

// Group "eq" and name "gain" give ".eq.gain"; an empty group drops the middle part together with
// its dot, giving ".gain".
CString relativePath(const CString& group, const CString& name)
{
    CString path(".");
    if (!group.isEmpty()) {
        path.append(group);
        path.append(".");
    }
    path.append(name);
    return path;
}

} // namespace

CAudioProcessDefBaseInit::CAudioProcessDefBaseInit() = default;

CAudioProcessDefBaseInit::~CAudioProcessDefBaseInit() = default;

CError* CAudioProcessDefBaseInit::initChilds()
{
    // Must come first: the filing below reads indexes and names from children that are already
    // initialised.
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    for (CObject* child : getChildren()) {
        if (fileChild(child))
            continue;
        if (child->getTag() == "core:object")
            fileGroup(child);
    }
    return nullptr;
}

bool CAudioProcessDefBaseInit::fileChild(CObject* child)
{
    if (auto* alloc = dynamic_cast<const CAudioParamAllocDef*>(child)) {
        allocations_[alloc->getIndex()] = alloc;
    } else if (auto* remap = dynamic_cast<const CAudioParamRemapDef*>(child)) {
        remaps_.add(remap);
    } else if (auto* storage = dynamic_cast<const CAudioParamSharedStorage*>(child)) {
        CStorageEntry* entry = storages_.add();
        entry->storage = storage;
        entry->path = relativePath(CString::empty(), storage->getParamName());
    } else if (auto* filter = dynamic_cast<const CAudioParamFilterDef*>(child)) {
        filters_.add()->filter = filter;
    } else if (auto* param = dynamic_cast<const CAudioParamDef*>(child)) {
        CParamEntry* entry = params_.add();
        entry->param = param;
        entry->path = relativePath(CString::empty(), param->getName());
    } else {
        return false;
    }
    return true;
}

// Has no branch for allocations or remaps; those are filed only when they are direct children of
// the definition.
void CAudioProcessDefBaseInit::fileGroup(CObject* group)
{
    const CString name = group->getName();
    for (CObject* child : group->getChildren()) {
        if (auto* storage = dynamic_cast<const CAudioParamSharedStorage*>(child)) {
            CStorageEntry* entry = storages_.add();
            entry->storage = storage;
            entry->path = relativePath(name, storage->getParamName());
        } else if (auto* param = dynamic_cast<const CAudioParamDef*>(child)) {
            CParamEntry* entry = params_.add();
            entry->param = param;
            entry->path = relativePath(name, param->getName());
        } else if (auto* filter = dynamic_cast<const CAudioParamFilterDef*>(child)) {
            CFilterEntry* entry = filters_.add();
            entry->filter = filter;
            entry->prefix = CString::concat(".", name);
        }
    }
}

const CAudioParamAllocDef* CAudioProcessDefBaseInit::findAllocation(int32_t index) const
{
    // lookup() yields the address of the stored pointer, hence the second dereference once the
    // index is known to be present.
    const CAudioParamAllocDef* const* found = allocations_.lookup(index);
    return found != nullptr ? *found : nullptr;
}

// Linear search in filing order, so the first of several equal paths wins.
const CAudioParamInfo* CAudioProcessDefBaseInit::findParamInfo(const CString& path) const
{
    for (int32_t i = 0; i < params_.count(); ++i)
        if (params_[i]->path == path)
            return &params_[i]->param->getInfo();
    return nullptr;
}

} // namespace zel
