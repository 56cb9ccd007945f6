#pragma once
// Main thread only (the editor's); the shared object is only read.
//
// "ui:dynlist-whats-new": the product's version history as the items of a
// dynamic list, read anew from the shared object on every request (so it
// never needs "dynamic-list-updated"). Each direct child of the shared
// object whose short name matches "whatsnew*" is a version ("version",
// "date"); the children of its children carry the changes ("value"):
//
//   [IMG=is.button#HR:Action]                       unless at child 0
//   [B]Version <version>, <date>[/B]
//   [IMG=is.button#DynListCircle:ListItemMarker] <change>   per change
//
// Every list number gives the same items; no item records are made.

#include "UI/Params/CDynListObject.h"

namespace zel {

class CDynListWhatsNew : public CDynListObject {
public:
    static constexpr char kTag[] = "ui:dynlist-whats-new";

    void getItems(int32_t list, CStringArray& texts) override;

    static CObject* create() { return new CDynListWhatsNew(); }
};

} // namespace zel
