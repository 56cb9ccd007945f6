#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:color-swatch": turns a small colour number into a colour name, which
// a control then asks the palette for. Each child with "is-color" true
// enters its "color" under its "index" (0 when absent); a later child with
// the same index replaces the earlier name. An index no child defines has
// no entry: users take the empty name.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CColorSwatch : public CObject {
public:
    static constexpr char kTag[] = "ui:color-swatch";

    CColorSwatch();
    ~CColorSwatch() override;

    // Fills the map from the children.
    CError* initChilds() override;

    // The name entered under `index`, or the empty name.
    const CString& getColorName(int32_t index) const;
    const CTreeMap<int32_t, CString>& getColorNames() const { return names_; }

    static CObject* create() { return new CColorSwatch(); }

private:
    CTreeMap<int32_t, CString> names_;
};

} // namespace zel
