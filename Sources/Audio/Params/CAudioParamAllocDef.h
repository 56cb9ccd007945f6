#pragma once
// "audio:param-alloc": gives one of a module's numbered parameter slots its
// plug-in parameter. A child of a process definition, which files its
// allocations by slot; the process binds each to the runtime parameter named
// by the process path, "." and "param-name", and a terminal process builds its
// module-parameter table from them.
//
// Attributes: "param-name" (required, relative to the process), "index" (the
// slot, at least 0; absent = 0), "use-all-groups" (bind every group instead of
// the process's own), "use-all-elements" (every element instead of the
// process's own), "is-smooth-update" (a change makes a terminal process
// reconfigure its module with a crossfade).
//
// Configured once while the shared tree loads (main thread); read-only
// afterwards and read by any thread without a lock.

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CAudioParamAllocDef : public CObject {
public:
    CAudioParamAllocDef();
    ~CAudioParamAllocDef() override;

    // Creator-table record: {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamAllocDef(); }

    CError* init() override;

    const CString& getParamName() const { return paramName_; }
    int32_t getIndex() const { return index_; }
    bool usesAllGroups() const { return useAllGroups_; }
    bool usesAllElements() const { return useAllElements_; }
    bool isSmoothUpdate() const { return smoothUpdate_; }

private:
    CString paramName_;
    int32_t index_ = 0;
    bool useAllGroups_ = false;
    bool useAllElements_ = false;
    bool smoothUpdate_ = false;
};

} // namespace zel
