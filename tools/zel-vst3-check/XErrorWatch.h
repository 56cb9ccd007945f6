#pragma once
// The X errors that reach this process as events: the errors of requests
// nobody waits for, which an X client's event loop drops (the plug-in's
// X11 backend does). The tool stands in for libxcb's event functions
// (exported to the module through XErrorWatch.list), counts every error
// they hand out and passes each event on unchanged. This counts the
// plug-in's connection as well as the tool's own.

#include <string>

namespace zel::vst3host {

struct CXErrors {
    int count = 0;
    // The last one as "error E of request M.m on resource 0xR".
    std::string last;
};

// The errors seen since the process started.
CXErrors xErrorsSeen();

} // namespace zel::vst3host
