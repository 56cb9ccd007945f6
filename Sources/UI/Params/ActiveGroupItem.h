#pragma once
// Main thread only.
//
// An item of an active-audio-groups list: "name;number", the group number
// counted from 1 (empty pieces between separators are dropped). The
// multi-change display names its items by it and the UI-parameter
// controller changes the groups it lists.

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

// Splits the item into `pieces` (piece 0 is the name) and gives its group
// index from 0. False unless there are exactly two pieces and the second is
// a number of at least 1: a missing group must not stand for the current
// one (-1).
inline bool parseActiveGroupItem(const CString& item, CStringArray& pieces, int32_t& group)
{
    item.split(';', pieces, /*skipEmpty=*/true, /*clear=*/true);
    if (pieces.count() != 2)
        return false;
    bool ok = false;
    const int32_t number = pieces[1].toInt(0, &ok);
    if (!ok || number < 1)
        return false;
    group = number - 1;
    return true;
}

} // namespace zel
