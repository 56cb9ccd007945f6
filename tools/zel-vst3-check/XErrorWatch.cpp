/*
 * Each exported function calls libxcb's own function of the same name and hands the result through
 * counted(), which records errors in gErrors for xErrorsSeen() to copy out.
 */
#include "XErrorWatch.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <dlfcn.h>

namespace zel::vst3host {

namespace {

CXErrors gErrors;

using EventFn = xcb_generic_event_t* (*)(xcb_connection_t*);

EventFn realFunction(const char* name)
{
    // RTLD_NEXT skips this object; a plain lookup could find the wrapper itself and recurse
    // without end.
    return reinterpret_cast<EventFn>(::dlsym(RTLD_NEXT, name));
}

xcb_generic_event_t* counted(xcb_generic_event_t* event)
{
    // Response type 0 marks an error; null means there was no event.
    if (event != nullptr && event->response_type == 0) {
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        // The longest text, "error 255 of request 255.65535 on resource 0xffffffff", needs 54
        // bytes with its terminator.
        char text[96];
        std::snprintf(text, sizeof text, "error %u of request %u.%u on resource 0x%x", unsigned(error->error_code),
                      unsigned(error->major_code), unsigned(error->minor_code), unsigned(error->resource_id));
        ++gErrors.count;
        gErrors.last = text;
    }
    return event;
}

} // namespace

CXErrors xErrorsSeen()
{
    return gErrors;
}

} // namespace zel::vst3host

// libxcb's event functions, for every caller in the process (the executable
// exports them, so the loaded module binds to them too).
extern "C" xcb_generic_event_t* xcb_poll_for_event(xcb_connection_t* c)
{
    // Looked up on the first call, then kept.
    static const auto real = zel::vst3host::realFunction("xcb_poll_for_event");
    return zel::vst3host::counted(real(c));
}

extern "C" xcb_generic_event_t* xcb_poll_for_queued_event(xcb_connection_t* c)
{
    static const auto real = zel::vst3host::realFunction("xcb_poll_for_queued_event");
    return zel::vst3host::counted(real(c));
}

extern "C" xcb_generic_event_t* xcb_wait_for_event(xcb_connection_t* c)
{
    static const auto real = zel::vst3host::realFunction("xcb_wait_for_event");
    // Null here means the connection failed, and is not counted.
    return zel::vst3host::counted(real(c));
}
