/*
 * Supplies the filter operations with per-instance storage: op sets found by key in a workspace
 * made on first request, and call records recycled through a linked list. The workspace sits in a
 * map under its id, so later requests get the same object. Records leave through takeCall and come
 * back through returnCall, and the context frees just those that are back on the list.
 */
#include "Audio/VORUD/CDCDAWContext.h"

namespace zel {

CDCDAWContextWorkspace::~CDCDAWContextWorkspace() = default;

CDCDAWFilterWorkspace::~CDCDAWFilterWorkspace() = default;

const CDCDAWOpSet* CDCDAWFilterWorkspace::registerOpSet(uint32_t key, const CDCDAWOpSet& set)
{
    bool inserted = false;
    auto* node = opSets_.findOrInsert(key, &inserted);
    if (inserted)
        node->value = set;
    return &node->value;
}

CDCDAWContext::~CDCDAWContext()
{
    // The link is read before its record is freed. The workspace map is destroyed after this body.
    while (freeCalls_ != nullptr) {
        CDCDAWOpCall* next = freeCalls_->nextFree;
        freeMem(freeCalls_);
        freeCalls_ = next;
    }
}

CDCDAWFilterWorkspace* CDCDAWContext::getFilterWorkspace()
{
    bool inserted = false;
    auto* node = workspaces_.findOrInsert(CDCDAWFilterWorkspace::kId, &inserted);
    if (inserted)
        node->value = new CDCDAWFilterWorkspace(this);
    return static_cast<CDCDAWFilterWorkspace*>(node->value);
}

CDCDAWContextWorkspace* CDCDAWContext::findWorkspace(uint32_t id) const
{
    CDCDAWContextWorkspace* const* found = workspaces_.lookup(id);
    return found != nullptr ? *found : nullptr;
}

CDCDAWOpCall* CDCDAWContext::takeCall()
{
    CDCDAWOpCall* call = freeCalls_;
    if (call != nullptr)
        freeCalls_ = call->nextFree;
    else
        call = static_cast<CDCDAWOpCall*>(allocMemChecked(sizeof(CDCDAWOpCall)));
    *call = CDCDAWOpCall{};
    return call;
}

void CDCDAWContext::returnCall(CDCDAWOpCall* call)
{
    call->nextFree = freeCalls_;
    freeCalls_ = call;
}

} // namespace zel
