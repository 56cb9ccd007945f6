#pragma once
// Main thread only.
//
// What a UI parameter follows when its "group-selector" names an object: the
// editor's current channel group. The parameter group selector implements
// it and raises kGroupChangeEvent, with the argument "index", whenever the
// current group changes.

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CUIParamGroupSource : public CCheckedObject {
public:
    static constexpr char kGroupChangeEvent[] = "group-change";
    static constexpr char kIndexArg[] = "index";

    // The current group.
    virtual int32_t getGroupIndex() = 0;
};

} // namespace zel
