#pragma once
// Main thread: children are added and removed while the instance tree is
// built and torn down.
//
// "audio:ext-param-list": the host-exposed parameters of an instance in the
// order in which they were added as children; the position is the host
// parameter id. Children of other classes are ignored.

#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CAudioExtParam;

class CAudioExtParamList : public CObject {
public:
    // Creator-table record: {"audio:ext-param-list", &CAudioExtParamList::create, &CObject::bindClass}
    static CObject* create() { return new CAudioExtParamList(); }

    CError* onChildAdded(CObject* child) override;
    void removeChild(CObject* child) override;

    int32_t count() const { return params_.count(); }
    CAudioExtParam* at(int32_t index) const { return params_[index]; }

private:
    CArray<CAudioExtParam*, 8> params_;
};

} // namespace zel
