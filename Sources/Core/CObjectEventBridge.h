#pragma once
// The event bridge of one thread context: carries an argument set to the
// context's thread, where the context object runs it (bridged events).

#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"

namespace zel {

class CObjectEventBridge : public CCheckedObject {
public:
    // Hands a copy of the argument set to the context's thread.
    virtual CError* post(CAttrMap& args) = 0;
};

} // namespace zel
