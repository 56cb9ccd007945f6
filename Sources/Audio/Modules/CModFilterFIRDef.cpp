#include "Audio/Modules/CModFilterFIRDef.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Modules/CModFilterFIR.h"
#include "Core/CError.h"

namespace zel {

CModFilterFIRDef::~CModFilterFIRDef() = default;

CError* CModFilterFIRDef::init()
{
    if (CError* err = CAudioProcessDefBase::init())
        return CError::add(err, ZEL_HERE);
    zeroLatency_ = getAttrBool("is-zero-latency");
    genArrayName_ = getAttrString("gen-array");
    return nullptr;
}

CAudioProcessBase* CModFilterFIRDef::newProcess() const
{
    return new CModFilterFIR();
}

CError* CModFilterFIRDef::findGenArray(const CAudioFilterGenArray*& out) const
{
    // The lookup only reads the tree; the object interface is not const.
    CAudioFilterGenArray* found = nullptr;
    CError* err = const_cast<CModFilterFIRDef*>(this)->findObjectByAttr(found, "gen-array", false);
    out = found;
    return err != nullptr ? CError::add(err, ZEL_HERE) : nullptr;
}

} // namespace zel
