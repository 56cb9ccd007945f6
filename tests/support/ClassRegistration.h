#pragma once
// Registering test classes, tag by tag: the class registry is one per
// process and never forgets a tag, and the suites of a test program share
// it in whatever order they run. A tag that another suite registered first
// keeps its class, and every other tag of the table is still registered (a
// table with one known tag would be refused whole from that tag on).

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <cstddef>
#include <cstdio>

namespace zel::test {

// Registers `record` unless its tag has a creator already. Two suites that
// register different classes under one tag would depend on their order: that
// is said on standard error.
inline void registerMissingClass(const CCreatorRecord& record)
{
    if (record.tag == nullptr || record.tag[0] == '\0' || record.create == nullptr)
        return;
    CClassRegistry& registry = CClassRegistry::instance();
    if (const CCreator* known = registry.findCreator(CString(record.tag))) {
        if (known->create != record.create)
            std::fprintf(stderr, "test classes: the tag '%s' is registered with another class\n", record.tag);
        return;
    }
    const CCreatorRecord table[] = {record, {"", nullptr, nullptr}};
    CError::logAndRelease(registry.registerCreators(table));
}

// Each record of a table ended by a record without a create function (the
// product's creator tables).
inline void registerMissingClassTable(const CCreatorRecord* table)
{
    for (const CCreatorRecord* record = table; record->create != nullptr; ++record)
        registerMissingClass(*record);
}

// Each record of `records` (an end record, if any, is skipped).
template<size_t N>
void registerMissingClasses(const CCreatorRecord (&records)[N])
{
    for (const CCreatorRecord& record : records)
        registerMissingClass(record);
}

} // namespace zel::test
