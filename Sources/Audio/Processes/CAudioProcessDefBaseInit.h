#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards and read by any thread without a lock.
//
// The first layer of every process definition: after its children are
// initialised it files the parameter-related ones, so that process creation
// finds them without walking the tree:
//   - "audio:param-alloc": by slot index (a later one of the same index wins);
//   - "audio:param-remap": in child order;
//   - "audio:param-shared-storage", "audio:param" and the parameter filters,
//     each with the path it has below the process (".gain"), in child order.
// A plain object ("core:object") groups such children under its name G: a
// parameter f inside it has the relative path ".G.f", a filter the prefix
// ".G". Deeper objects and other children are left to the subclass.

#include "Core/CArray.h"
#include "Core/CObjArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CAudioParamAllocDef;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamInfo;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;

class CAudioProcessDefBaseInit : public CObject {
public:
    struct CStorageEntry {
        const CAudioParamSharedStorage* storage = nullptr;
        CString path; // ".param" or ".G.param"
    };
    struct CFilterEntry {
        const CAudioParamFilterDef* filter = nullptr;
        CString prefix; // empty or ".G"
    };
    struct CParamEntry {
        const CAudioParamDef* param = nullptr;
        CString path; // ".name" or ".G.name"
    };

    CAudioProcessDefBaseInit();
    ~CAudioProcessDefBaseInit() override;

    CError* initChilds() override;

    // The allocation of slot `index`, or null.
    const CAudioParamAllocDef* findAllocation(int32_t index) const;
    // The description record of the parameter definition whose relative path
    // is `path` (".name"), or null.
    const CAudioParamInfo* findParamInfo(const CString& path) const;

    const CTreeMap<int32_t, const CAudioParamAllocDef*>& allocations() const { return allocations_; }
    const CArray<const CAudioParamRemapDef*, 8>& remaps() const { return remaps_; }
    const CObjArray<CStorageEntry>& storages() const { return storages_; }
    const CObjArray<CFilterEntry>& filters() const { return filters_; }
    const CObjArray<CParamEntry>& params() const { return params_; }

private:
    // Files one child; false when it is none of the parameter kinds.
    bool fileChild(CObject* child);
    void fileGroup(CObject* group);

    CTreeMap<int32_t, const CAudioParamAllocDef*> allocations_;
    CArray<const CAudioParamRemapDef*, 8> remaps_;
    CObjArray<CStorageEntry> storages_;
    CObjArray<CFilterEntry> filters_;
    CObjArray<CParamEntry> params_;
};

} // namespace zel
