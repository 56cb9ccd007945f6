#pragma once
// Reader of a parameter's "def-values" text into its default-value storage:
// groups separated by ";", elements by ",", and, for element size 2 or more,
// the components of an element by single blanks (with element size 1 a blank
// is part of the text). Float components are read by the description
// record's converter of that component; a string component becomes a text
// item; a raw component an empty byte item. "1 2,3 4;5 6" with element size 2
// gives group 0 = (1, 2), (3, 4) and group 1 = (5, 6); the fallback defaults
// become a copy of group 0.
//
// Main thread only (definitions are filled while the shared tree loads).

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CAudioParamInfo;
class CAudioParamStorage;
class CError;
class CString;

class CAudioParamDefValues {
public:
    CAudioParamDefValues(CAudioParamStorage& storage, const CAudioParamInfo& info);

    // Resets the storage to the record's layout and fills it. On failure the
    // storage keeps the elements completed before it.
    CError* parse(const CString& text);

private:
    bool isSeparator(uint32_t unit) const;
    // Component `component_` of the element being read; false when the text
    // is refused or the element has no such component.
    bool storeComponent(const CString& piece);
    // Appends the completed element to the storage.
    void commitElement();

    CAudioParamStorage& storage_;
    const CAudioParamInfo& info_;
    CAudioParamLayout layout_;
    // Items of the pieces, copied into the storage with their element.
    CAudioParamData pieces_;
    CArray<double, 8> element_;
    int32_t group_ = 0;
    int32_t elementIndex_ = 0;
    int32_t component_ = 0;
};

} // namespace zel
