#pragma once
// Main thread only.
//
// "ui:view-color-slot": a child object with which product data sets one
// slot-colour name of its parent view, once, when it is initialised:
//   "slot-index"         the index into the parent record's slot-colour names
//                        (the list grows to hold it)
//   "color"              the colour text, relative to the view's prefix
//   "is-color-abs-path"  the text is an absolute colour name
// Changing these attributes later has no effect.

#include "Core/CObject.h"

namespace zel {

class CView;

class CViewColorSlot : public CObject {
public:
    static constexpr char kTag[] = "ui:view-color-slot";

    CViewColorSlot() = default;
    ~CViewColorSlot() override = default;

    static CObject* create() { return new CViewColorSlot(); }

    // Sets the parent's slot-colour name; fails for a parent that is no view
    // and for a negative (or absurdly large) index, before the list is
    // touched.
    CError* init() override;

    CView* getParentView() const { return parentView_; }

private:
    CView* parentView_ = nullptr;
};

} // namespace zel
