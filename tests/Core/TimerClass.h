#pragma once
// Registers the main-loop timer's tag for tests (once per process).

#include "Core/CTimerQueued.h"
#include "TestObjects.h"

namespace zel::test {

inline const CCreatorRecord kTimerClass[] = {
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {"", nullptr, nullptr},
};

inline void registerTimerClass()
{
    registerMissingClasses(kTimerClass);
}

} // namespace zel::test
