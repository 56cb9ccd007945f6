#pragma once
// Event targets that record every event of a fixed vocabulary run on them,
// with its arguments, into the shared trace of support/TestNode.h, one line
// each: "<name>.<event>" and " <argument>=<value>" per argument in name
// order, as in "target.select index=2 text=Two".
//
// "test:recording-target" is a CTestNode (its "ping", "echo" and "boom" stay
// as they are); `bindRecordedEvents` gives any class the same vocabulary, so
// that a view class can record too. Two events of the vocabulary act after
// recording: "fail" returns an error, and "destroy" destroys the object its
// argument "path" names (resolved from the recording object).

#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "support/TestNode.h"

#include <cstddef>
#include <string>
#include <utility>

namespace zel::test {

inline constexpr const char* kRecordedTargetEvents[] = {
    "close-window", "destroy", "fail", "focus-lost", "open", "select", "show",
};

inline std::string recordedLine(const CObject* object, const char* event, CAttrMap& args)
{
    std::string line = str(object->getName()) + "." + event;
    for (auto& entry : args)
        line += " " + str(entry.key) + "=" + str(entry.value.getString());
    return line;
}

inline CError* recordEvent(CObject* object, const char* event, CAttrMap& args)
{
    trace().push_back(recordedLine(object, event, args));
    const std::string name = event;
    if (name == "fail")
        return CError::add(nullptr, ZEL_HERE, object->getFullName(), "@zelstr_Test_fail_Failed Refused.");
    if (name == "destroy") {
        CAttrValue* path = args.findValue("path");
        CObject::destroy(path != nullptr ? object->findObject(path->getString()) : nullptr);
    }
    return nullptr;
}

template<size_t... I> void bindRecordedEventsAt(CClassInfo& info, std::index_sequence<I...>)
{
    (CClassInfo::setEvent(info.events, CString(kRecordedTargetEvents[I]),
                          [](CObject* o, CAttrMap& args) { return recordEvent(o, kRecordedTargetEvents[I], args); }),
     ...);
}

inline void bindRecordedEvents(CClassInfo& info)
{
    bindRecordedEventsAt(info, std::make_index_sequence<std::size(kRecordedTargetEvents)>());
}

class CRecordingTarget : public CTestNode {
public:
    static constexpr char kTag[] = "test:recording-target";

    static void bindClass(CClassInfo& info)
    {
        CTestNode::bindClass(info);
        bindRecordedEvents(info);
    }
    static CObject* create() { return new CRecordingTarget(); }
};

} // namespace zel::test
