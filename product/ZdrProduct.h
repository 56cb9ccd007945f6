#pragma once
// The product's definition: identity, build arguments and creator tables.

#include "Core/CApplication.h"

namespace zel {

const CProductDefinition& productDefinition();

// The process-wide objects of the subsystems above the core.
const CProcessService* productServices();

// An attribute of an object of the shared tree as UTF-8 (see Module.cpp).
int querySharedAttribute(const char* path, const char* attribute, char* out, int capacity);

} // namespace zel
