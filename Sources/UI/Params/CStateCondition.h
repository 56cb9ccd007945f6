#pragma once
// Main thread only.
//
// The compiled form of a state switch's "if" text (CStateSwitch compiles and
// evaluates it). A program is a list of groups, true when any group is true
// (an empty program is false); a group is a list of conditions, true when
// all of them hold; a condition holds when the rounded value of an element
// of the UI parameter under `bridge` is in `values`, or, with `negate`, is
// not.
//
//   "a = 0 1 | b[2] != 3"  ->  { {a[0] in 0 1}, {b[2] not in 3} }

#include "Core/CArray.h"
#include "Core/CObjArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

struct CStateCondition {
    // Key of the switch's UI-parameter map, as written in the text.
    CString bridge;
    // Counted from the UI parameter's own first element.
    int32_t element = 0;
    bool negate = false;
    CArray<int32_t, 16> values;
};

struct CStateConditionGroup {
    CObjArray<CStateCondition> conditions;
};

struct CStateConditionProgram {
    CObjArray<CStateConditionGroup> groups;
};

} // namespace zel
