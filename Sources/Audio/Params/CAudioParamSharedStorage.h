#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock.
//
// "audio:param-shared-storage": a definition object of a process definition
// declaring that one parameter of the process is mirrored into a record of an
// application-data store. When the process definition binds its parameters
// it asks the instance's collector for a shared parameter:
//
//   collector->addSharedParam(CString::concat(processPath, ".", def->getParamName()),
//                             def->getStore(), def->getDataName());
//
// Attributes: "param" (the parameter's name below the process), "data-name"
// (the record), "storage-type" ("local", "group" or "global", exactly).

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zel {

class CAppData;

class CAudioParamSharedStorage : public CObject {
public:
    CAudioParamSharedStorage();
    ~CAudioParamSharedStorage() override;

    // Creator-table record:
    //   {"audio:param-shared-storage", &CAudioParamSharedStorage::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamSharedStorage(); }

    // Checks the three attributes and chooses the store.
    CError* init() override;

    const CString& getParamName() const { return paramName_; }
    const CString& getDataName() const { return dataName_; }
    // Null before the start-up has built the stores (a shared parameter
    // bound to no store binds nothing).
    CAppData* getStore() const { return store_; }

private:
    CString paramName_;
    CString dataName_;
    CAppData* store_ = nullptr;
};

} // namespace zel
