#pragma once
// Main thread only, like every editor parameter class.
//
// The value record of the UI-parameter interface: one element of a
// parameter, four components, component 0 first. Components beyond the
// parameter's component count are 0.0. For float parameters a component is
// the number itself; for string and raw parameters the id of an item of the
// parameter's data list, stored as a double.

#include <cstdint>

namespace zel {

struct CUIParamValue {
    // The components a record carries; a parameter with more components per
    // element keeps the ones beyond these at their current values on writes.
    static constexpr int32_t kComponents = 4;

    double v[kComponents] = {0.0, 0.0, 0.0, 0.0};

    double& operator[](int32_t component) { return v[component]; }
    double operator[](int32_t component) const { return v[component]; }

    // Component 0 set, the others 0.0.
    static CUIParamValue of(double first)
    {
        CUIParamValue value;
        value.v[0] = first;
        return value;
    }
};

} // namespace zel
