#pragma once
// The audio side of a parameter as the interface and editor suites look at
// it: current values read under the parameter's lock, values written
// without undo, and the undo history as text.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Core/CStringArray.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

// One component of the parameter's current values.
inline double audioValue(CAudioParam* param, int32_t group = 0, int32_t element = 0, int32_t component = 0)
{
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    return param->currentValues().value(group, element, component);
}

// The element count of a group of the parameter's current values.
inline int32_t audioElementCount(CAudioParam* param, int32_t group = 0)
{
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    return param->currentValues().elementCount(group);
}

// Values (element count x element size) into one group of a float
// parameter from element `first` on, without undo.
inline void setAudioValues(CAudioParam* param, int32_t group, const std::vector<double>& values, int32_t first = 0)
{
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.layout = param->getDefinition()->getLayout();
    change.elementCount = int32_t(values.size()) / change.layout.elementSize;
    change.values = values.data();
    param->setValues(change, nullptr, {});
}

// The undo history's titles, then "@<position>".
inline std::vector<std::string> undoHistory(CAudioParamUndo& undo)
{
    CStringArray titles;
    uint32_t position = 0;
    undo.getHistory(titles, position);
    std::vector<std::string> out;
    for (const CString& t : titles)
        out.push_back(t.toStdString());
    out.push_back("@" + std::to_string(position));
    return out;
}

} // namespace zel::test
