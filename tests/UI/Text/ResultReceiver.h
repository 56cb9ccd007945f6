#pragma once
// The object a list's result is redirected to: records "popup-result" into
// the shared trace (support/RecordingTarget.h).

#include "Core/CClassInfo.h"
#include "Core/CObject.h"
#include "support/RecordingTarget.h"

namespace zel::test {

class CResultReceiver : public CObject {
public:
    static constexpr char kTag[] = "test:result-receiver";
    static CObject* create() { return new CResultReceiver(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        CClassInfo::setEvent(info.events, CString("popup-result"),
                             [](CObject* o, CAttrMap& args) { return recordEvent(o, "popup-result", args); });
    }
};

} // namespace zel::test
