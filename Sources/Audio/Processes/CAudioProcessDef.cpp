/*
 * Sorts the children of a container definition into separate lists by their dynamic type, and
 * creates the container's processes. The base class has to initialise the children first, since
 * the sorting relies on its success.
 */
#include "Audio/Processes/CAudioProcessDef.h"

#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"

namespace zel {

CAudioProcessDef::CAudioProcessDef() = default;

CAudioProcessDef::~CAudioProcessDef() = default;

CError* CAudioProcessDef::initChilds()
{
    if (CError* err = CAudioProcessDefBaseInit::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    autoLinks_ = getAttrBool("is-auto-links");
    // Each list keeps child order, which automatic linking depends on. A child of none of these
    // types is passed over without an error.
    for (CObject* child : getChildren()) {
        if (auto* definition = dynamic_cast<const CAudioProcessDefBase*>(child)) {
            children_.add(definition);
        } else if (auto* link = dynamic_cast<const CAudioProcessLinkDef*>(child)) {
            // The reference is to the map's own slot, so assigning the new array below files it
            // under that state. Later links with the same state find it there.
            CLinkArray*& links = links_[link->getStateId()];
            if (links == nullptr)
                links = new CLinkArray();
            links->add(link);
        } else if (auto* linkState = dynamic_cast<const CAudioProcessLinkStateDef*>(child)) {
            linkStates_.add(linkState);
        } else if (auto* bypassState = dynamic_cast<const CAudioProcessBypassStateDef*>(child)) {
            bypassStates_.add(bypassState);
        }
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::newProcess() const
{
    return new CAudioProcess();
}

} // namespace zel
