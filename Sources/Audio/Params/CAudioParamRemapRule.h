#pragma once
// One "def-name-remap" rule of a parameter registry: a runtime parameter
// whose name begins with `from` takes the definition named `to` followed by
// the rest of its name (`CAudioParam::resolveDefinition`). An empty `from`
// matches every name.

#include "Core/CObjArray.h"
#include "Core/CString.h"

namespace zel {

struct CAudioParamRemapRule {
    CString from;
    CString to;
};

using CAudioParamRemapRules = CObjArray<CAudioParamRemapRule>;

} // namespace zel
