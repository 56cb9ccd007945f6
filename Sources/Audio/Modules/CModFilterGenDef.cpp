/*
 * Resolves what a filter process needs from its definition: the generator array and a numbered
 * list of generator inputs. The definition stores the attribute's text at init and looks the array
 * up only when resolve asks. The result is kept by the process, and the log helpers use the names
 * stored with it.
 */
#include "Audio/Modules/CModFilterGenDef.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Core/CError.h"
#include "Core/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zel {

CError* CModFilterGenDef::init()
{
    if (CError* err = CAudioProcessDefBase::init())
        return CError::add(err, ZEL_HERE);
    genArrayName_ = getAttrString("gen-array");
    return nullptr;
}

CError* CModFilterGenDef::findGenArray(const CAudioFilterGenArray*& out) const
{
    // The lookup only reads the tree; the object interface is not const.
    CAudioFilterGenArray* found = nullptr;
    CError* err = const_cast<CModFilterGenDef*>(this)->findObjectByAttr(found, "gen-array", false);
    out = found;
    return err != nullptr ? CError::add(err, ZEL_HERE) : nullptr;
}

void CModFilterGenConfig::resolve(const CModFilterGenDef& def, const CString* processPath,
                                  const char* const* ownNames, int32_t ownCount)
{
    genArray = nullptr;
    genInputs.clear();
    inputNames.clear();
    genArrayName = def.getGenArrayName();
    processName = processPath != nullptr ? *processPath : CString();
    // A failed lookup is logged and released here, so the process is still created, without an
    // array.
    if (CError* err = def.findGenArray(genArray))
        CError::logAndRelease(CError::add(err, ZEL_HERE));
    for (const auto& node : def.allocations()) {
        const CString& name = node.value->getParamName();
        const bool own = std::any_of(ownNames, ownNames + ownCount, [&](const char* n) { return name == CString(n); });
        if (own)
            continue;
        // The size before the push is the index of the new entry. If a name occurs twice, it ends
        // up pointing at the later one.
        inputNames.findOrInsert(name)->value = int32_t(genInputs.size());
        genInputs.push_back({node.key, name});
    }
}

void CModFilterGenConfig::logLine(const char* message) const
{
    if (!processName.isEmpty())
        logFormat("%s // %s", message, processName.c_str());
    else
        logMessage(message);
}

void CModFilterGenConfig::logMissingArray() const
{
    if (genArray != nullptr)
        return;
    const CString text = genArrayName.narrowCopy();
    char message[512];
    std::snprintf(message, sizeof message, "The 'gen-array' '%s' not found.", text.c_str());
    logLine(message);
}

int32_t roundedIndex(double x)
{
    // Clamping would let not-a-number through, and its conversion to an integer is undefined.
    if (std::isnan(x))
        return 0;
    const double r = CAudioParamConverter::roundHalfAway(x);
    // Clamping comes before the conversion: 2.5 gives 3, -2.5 gives -3 and 1e12 gives 2147483647.
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

} // namespace zel
