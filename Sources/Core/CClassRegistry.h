#pragma once
// The process-wide class registry: every tag that product data can create,
// with its create function and its class information. It is filled once at
// start-up from the creator tables, in table order, and only read afterwards
// (by any thread, without a lock).

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zel {

class CObject;

// Constructs one object of the most derived class, from the pooled allocator.
using CCreateFunc = CObject* (*)();
// Fills the class information of one tag.
using CBindFunc = void (*)(CClassInfo& info);

// One record of a creator table. A table is an array of them sorted by tag,
// ended by a record whose create function is null.
struct CCreatorRecord {
    const char* tag;
    CCreateFunc create;
    CBindFunc bind;
};

// What the registry holds for a tag.
struct CCreator {
    CCreateFunc create = nullptr;
    CClassInfo* info = nullptr; // owned by the class-information list
};

class CClassRegistry {
public:
    CClassRegistry();
    ~CClassRegistry();
    CClassRegistry(const CClassRegistry&) = delete;
    CClassRegistry& operator=(const CClassRegistry&) = delete;

    // The process-wide registry. Start-up builds it with `startup` (and the
    // exit handler destroys it with `shutdown`); code that runs without the
    // start-up (tools, tests) gets it built on first use.
    static CClassRegistry& instance();
    static void startup();
    static void shutdown();

    // Registers every record of a table in order, stopping at the first error:
    // the later records of that table stay unregistered.
    CError* registerCreators(const CCreatorRecord* table);
    // A new class information with empty tables, appended to the list.
    CClassInfo* createClassInfo();
    // Enters a tag; a tag registered before keeps its first registration.
    // (The error is raised by CObject::registerCreator, which calls this.)
    bool insertCreator(const CString& tag, CCreateFunc create, CClassInfo* info);

    const CCreator* findCreator(const CString& tag) const { return creators_.lookup(tag); }
    // The class information of plain objects and roots.
    CClassInfo& baseClassInfo() { return base_; }
    // Enters the base binding ("release-child-bridged") into the base class
    // information. Start-up calls it before registering the tables.
    void completeBaseClassInfo();

    int32_t classInfoCount() const { return infos_.count(); }
    int32_t creatorCount() const { return int32_t(creators_.count()); }

private:
    CArray<CClassInfo*, 8> infos_;
    CClassInfo base_;
    CTreeMap<CString, CCreator> creators_;
};

} // namespace zel
