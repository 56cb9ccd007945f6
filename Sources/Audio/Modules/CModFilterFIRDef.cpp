/*
 * Reads the zero-latency switch once the base definition has initialised, and creates the process,
 * whose init fetches that switch from here.
 */
#include "Audio/Modules/CModFilterFIRDef.h"

#include "Audio/Modules/CModFilterFIR.h"
#include "Core/CError.h"

namespace zel {

CModFilterFIRDef::~CModFilterFIRDef() = default;

CError* CModFilterFIRDef::init()
{
    if (CError* err = CModFilterGenDef::init())
        return CError::add(err, ZEL_HERE);
    zeroLatency_ = getAttrBool("is-zero-latency");
    return nullptr;
}

CAudioProcessBase* CModFilterFIRDef::newProcess() const
{
    return new CModFilterFIR();
}

} // namespace zel
