#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock.
//
// "audio:param-remap": a definition object of a process definition naming
// parameters of the process that are replaced by others, such as the gain of
// a module inside the process by the plug-in's own parameter. Process creation
// enters the pairs in the collector's name-remap table.
//
// The pairs come from the attributes "orig" and "new" (one pair, when both are
// set) and from the "value" of each child "content": a text of pairs
// "name=replacement", separated by ";" when the text holds one, else by
// blanks, each side trimmed of blanks:
//
//   <content value="modPreGain.gain = ingain; modFilter.freq = eq-params.freq;"/>

#include "Audio/Params/CAudioParamRemapRule.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CAudioParamRemapDef : public CObject {
public:
    CAudioParamRemapDef();
    ~CAudioParamRemapDef() override;

    // Creator-table record:
    //   {"audio:param-remap", &CAudioParamRemapDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioParamRemapDef(); }

    // After the children: reads the pairs; fails on a piece that is not one
    // pair, and when no pair results at all.
    CError* initChilds() override;

    // {from: the name replaced, to: its replacement}, in text order.
    const CAudioParamRemapRules& getPairs() const { return pairs_; }

    // Appends the pairs of a text split at `separator` (empty pieces skipped);
    // each piece split at "=" (empty parts skipped) must give exactly two
    // parts, trimmed of blanks. False at the first piece that does not; the
    // pairs before it stay.
    static bool parsePairs(const CString& text, uint32_t separator, CAudioParamRemapRules& pairs);

private:
    CAudioParamRemapRules pairs_;
};

} // namespace zel
