#pragma once
// Main thread only.
//
// What the UI-parameter controller asks of an external control surface
// bound through its "control-surface" attribute: whether a scale gesture may
// change one element, and (as the surface object's integer attribute
// "update-fps") the rate at which drag values are applied. The product has
// no such surface; the interface lets an editor of several elements add one.

#include <cstdint>

namespace zel {

class CUIParam;

class CControlSurfaceExtern {
public:
    static constexpr char kUpdateFpsAttr[] = "update-fps";

    virtual ~CControlSurfaceExtern() = default;
    // False refuses a scale change of `element` of `param`.
    virtual bool acceptScaleChange(CUIParam* param, int32_t element) = 0;
};

} // namespace zel
