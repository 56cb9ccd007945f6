#pragma once
// Registering test classes: the class registry never forgets a table, so each
// creator table is registered once per process, the first time it is passed.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <cstddef>
#include <set>

namespace zel::test {

// `table` must live as long as the process (a static or namespace-scope array).
inline void registerClassesOnce(const CCreatorRecord* table)
{
    static std::set<const CCreatorRecord*> done;
    if (done.insert(table).second)
        CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
}

// Registers each record of `records` (no end record needed) whose tag has no
// creator yet, one at a time: a tag another suite registered keeps its class,
// and the others are still registered (a table with one known tag would be
// refused whole).
template<size_t N>
void registerMissingClasses(const CCreatorRecord (&records)[N])
{
    for (const CCreatorRecord& record : records) {
        if (record.tag == nullptr || record.tag[0] == '\0' ||
            CClassRegistry::instance().findCreator(CString(record.tag)) != nullptr)
            continue;
        const CCreatorRecord table[] = {record, {"", nullptr, nullptr}};
        CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
    }
}

} // namespace zel::test
