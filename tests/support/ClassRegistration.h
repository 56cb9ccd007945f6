#pragma once
// Registering test classes: the class registry never forgets a table, so each
// creator table is registered once per process, the first time it is passed.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"

#include <set>

namespace zel::test {

// `table` must live as long as the process (a static or namespace-scope array).
inline void registerClassesOnce(const CCreatorRecord* table)
{
    static std::set<const CCreatorRecord*> done;
    if (done.insert(table).second)
        CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
}

} // namespace zel::test
