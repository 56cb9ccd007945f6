#pragma once
// Main thread only.
//
// The kind of object a routing-label list names in "group-color-swatch": a
// dynamic list of colour swatches whose list 0 holds one text per colour
// index, which the list puts before a group's name. What the texts are (a
// swatch in the editor's item markup, a colour name) is up to the concrete
// swatch list; the product declares none.

#include "Core/CObject.h"
#include "UI/Params/CDynList.h"

namespace zel {

class CDynListColorSwatch : public CObject, public CDynList {
public:
    // The list whose items are the colour texts.
    static constexpr int32_t kColorList = 0;
};

} // namespace zel
