#pragma once
// What a parameter change needs of an undo record: a note of a group's
// values just before the change is written into the current values, and one
// just after. The undo record implements it; a runtime parameter calls it
// only for storable and persistent parameters, inside the lock guard of the
// change.
//
// Main thread (the record being filled is not yet in any history).

#include <cstdint>

namespace zel {

class CAudioParamStorage;
class CString;

class CAudioParamUndoNotes {
public:
    // `emptyGroup`: note the group as holding no elements, whatever the
    // storage holds (a group a load added, or removed).
    virtual void recordBefore(const CString& name, int32_t group, const CAudioParamStorage& values,
                              bool emptyGroup) = 0;
    virtual void recordAfter(const CString& name, int32_t group, const CAudioParamStorage& values,
                             bool emptyGroup) = 0;

protected:
    ~CAudioParamUndoNotes() = default;
};

} // namespace zel
