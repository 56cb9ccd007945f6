#pragma once
// Main thread only (the editor's).
//
// The base of dynamic lists that are objects of the product data: a
// CDynList that announces changes of its items by "dynamic-list-updated",
// after which its users ask for the items again.

#include "Core/CObject.h"
#include "UI/Params/CDynList.h"

namespace zel {

class CDynListObject : public CObject, public CDynList {
public:
    static constexpr char kUpdatedEvent[] = "dynamic-list-updated";

    // Empties the whole item cache, then raises "dynamic-list-updated".
    CError* notifyListUpdated();
};

} // namespace zel
