/*
 * Builds the table that leads from a tag to its create function and class information. For each
 * record, registerCreators() makes a class information, lets the bind function fill it and enters
 * the tag through CObject::registerCreator(). What createClassInfo() makes belongs to infos_, even
 * when its tag is refused, and is deleted with the registry.
 */
#include "Core/CClassRegistry.h"

#include "Core/CObject.h"

namespace zel {

namespace {

CClassRegistry* gRegistry = nullptr;

} // namespace

CClassRegistry::CClassRegistry()
{
    // Plain objects can be created before (or without) the start-up's
    // registration, and they must still answer "release-child-bridged".
    completeBaseClassInfo();
}

CClassRegistry::~CClassRegistry()
{
    for (int32_t i = infos_.count() - 1; i >= 0; --i)
        delete infos_[i];
}

CClassRegistry& CClassRegistry::instance()
{
    // The test takes no lock, so the first call must be finished before other threads use the
    // registry.
    if (gRegistry == nullptr)
        gRegistry = new CClassRegistry();
    return *gRegistry;
}

void CClassRegistry::startup()
{
    instance();
}

void CClassRegistry::shutdown()
{
    delete gRegistry;
    gRegistry = nullptr;
}

void CClassRegistry::completeBaseClassInfo()
{
    CObject::bindClass(base_);
}

CClassInfo* CClassRegistry::createClassInfo()
{
    CClassInfo* info = new CClassInfo();
    infos_.add(info);
    return info;
}

bool CClassRegistry::insertCreator(const CString& tag, CCreateFunc create, CClassInfo* info)
{
    bool inserted = false;
    auto* node = creators_.findOrInsert(tag, &inserted);
    if (!inserted)
        return false;
    node->value.create = create;
    node->value.info = info;
    return true;
}

CError* CClassRegistry::registerCreators(const CCreatorRecord* table)
{
    // The null create function is the sole end mark; a table without it would be read past its
    // end.
    for (const CCreatorRecord* r = table; r->create != nullptr; ++r) {
        CClassInfo* info = createClassInfo();
        if (r->bind != nullptr)
            r->bind(*info);
        if (CError* err = CObject::registerCreator(CString(r->tag), r->create, info))
            return CError::add(err, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
