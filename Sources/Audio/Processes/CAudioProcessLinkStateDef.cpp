/*
 * Reads the name of the parameter that selects the active links, and reports an error when it is
 * empty; whether such a parameter exists is not checked here.
 */
#include "Audio/Processes/CAudioProcessLinkStateDef.h"

namespace zel {

CAudioProcessLinkStateDef::CAudioProcessLinkStateDef() = default;

CAudioProcessLinkStateDef::~CAudioProcessLinkStateDef() = default;

CError* CAudioProcessLinkStateDef::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    paramName_ = getAttrString("param");
    if (paramName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return nullptr;
}

} // namespace zel
