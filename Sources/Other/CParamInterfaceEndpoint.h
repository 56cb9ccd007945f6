#pragma once
// One end of the parameter interface as its connector sees it: an object that
// runs each message it receives as the event of the message's name, reading
// the payload from its payload reader. The interface base (audio side) and
// the interface client (editor side) derive from their object class and from
// this; a connector holds the message mutex while one of its messages runs.
//
// The message mutex guards the payload reader; `runMessage` expects the
// caller to hold it.

#include "Other/CParamMessageReader.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CError;
class CObject;

class CParamInterfaceEndpoint {
public:
    CParamInterfaceEndpoint() = default;
    virtual ~CParamInterfaceEndpoint() = default;
    CParamInterfaceEndpoint(const CParamInterfaceEndpoint&) = delete;
    CParamInterfaceEndpoint& operator=(const CParamInterfaceEndpoint&) = delete;

    std::recursive_mutex& messageMutex() { return messageMutex_; }
    CParamMessageReader& payloadReader() { return payloadReader_; }

    // Points the payload reader at one message (not owned; it must outlive
    // the call), reading from `position`; reads the name and runs that event
    // of `messageObject` without arguments. Errors: the name's read, "Unknown
    // event '%1'." for a name the object does not handle, and the handler's.
    CError* runMessage(const void* data, uint32_t size, uint32_t position);

protected:
    // The object whose events the messages name: the endpoint itself.
    virtual CObject* messageObject() = 0;

private:
    std::recursive_mutex messageMutex_;
    CParamMessageReader payloadReader_;
};

} // namespace zel
