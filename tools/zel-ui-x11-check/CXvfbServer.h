#pragma once
// An X server of the check's own (Xvfb on a free display, no TCP), to be
// killed while clients are connected. Stopped with the object.

#include <string>
#include <sys/types.h>

namespace zel::x11check {

class CXvfbServer {
public:
    CXvfbServer();
    ~CXvfbServer();
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    // Empty when the server could not be started.
    const std::string& display() const { return display_; }
    // Ends the server at once (SIGKILL), as a crash or a lost host would.
    void kill();
    // Asks the server to shut down (SIGTERM, as at the end of a session)
    // and returns at once: it closes its clients' windows and connections
    // while they run. `kill` reaps it.
    void terminate();

private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace zel::x11check
