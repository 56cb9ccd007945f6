#pragma once
// Change records for the storage and change-list tests, holding their own
// values and items, and readers of a storage's groups.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CString.h"

#include <string>
#include <utility>
#include <vector>

namespace zel::test {

constexpr CAudioParamLayout kFloat1{1, ParamDataType::kFloat, false, false};
constexpr CAudioParamLayout kFloat2{2, ParamDataType::kFloat, false, false};
constexpr CAudioParamLayout kString{1, ParamDataType::kString, false, false};
constexpr CAudioParamLayout kRaw{1, ParamDataType::kRaw, false, false};

// A change record with the values (and, for string data, the texts as items)
// it owns.
struct Change {
    Change(CAudioParamLayout layout, int32_t group, int32_t first, std::vector<double> v, bool setCount = false)
        : values(std::move(v))
    {
        record.layout = layout;
        record.group = group;
        record.firstElement = first;
        record.elementCount = int32_t(values.size()) / layout.elementSize;
        record.setCount = setCount;
        record.values = values.empty() ? nullptr : values.data();
        record.items = &items;
    }
    Change(int32_t group, int32_t first, std::vector<std::string> texts, bool setCount = false)
        : Change(kString, group, first, {}, setCount)
    {
        for (const std::string& t : texts)
            values.push_back(items.addString(CString::fromUtf8(t)));
        record.elementCount = int32_t(values.size());
        record.values = values.empty() ? nullptr : values.data();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    operator const CAudioParamChange&() const { return record; }

    std::vector<double> values;
    CAudioParamData items;
    CAudioParamChange record;
};

// The values of a float group as one vector; the texts of a string group.
inline std::vector<double> group(const CAudioParamStorage& s, int32_t g)
{
    const int32_t n = s.elementCount(g) * s.layout().elementSize;
    const double* v = s.groupValues(g);
    return v ? std::vector<double>(v, v + n) : std::vector<double>();
}

inline std::vector<std::string> texts(const CAudioParamStorage& s, int32_t g, int32_t count)
{
    std::vector<std::string> out;
    for (int32_t e = 0; e < count; ++e)
        out.push_back(s.dataItems().getString(s.itemId(g, e)).toStdString());
    return out;
}

} // namespace zel::test
