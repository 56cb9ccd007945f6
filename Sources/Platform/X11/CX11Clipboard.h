#pragma once
// Main thread only.
//
// The CLIPBOARD selection as the process's clipboard, while an X connection
// is open (`install` puts it in the CClipboard slot, `uninstall` restores
// the previous one). Setting text takes the selection and answers TARGETS,
// UTF8_STRING and STRING; reading asks the owner with ConvertSelection and
// waits for its answer up to 100 ms (no INCR transfers: longer texts are
// refused with a log line). Events that arrive during the wait are kept and
// handed back in order through `takeDeferred`'s drain.

#include "Platform/CClipboard.h"
#include "Platform/X11/CX11Connection.h"

#include <deque>
#include <functional>

namespace zel {

class CX11Clipboard : public CClipboard {
public:
    static constexpr int kReadTimeoutMs = 100;

    // `drain` is asked to run the deferred events soon (from the main loop).
    CX11Clipboard(CX11Connection& connection, std::function<void()> drain);
    ~CX11Clipboard() override;
    CX11Clipboard(const CX11Clipboard&) = delete;
    CX11Clipboard& operator=(const CX11Clipboard&) = delete;

    void install();
    void uninstall();

    bool getText(std::string& utf8) override;
    void setText(std::string_view utf8) override;

    // The selection's events (requests for our text, the loss of ownership);
    // true when the event was the clipboard's.
    bool handleEvent(const xcb_generic_event_t* event);
    // Events that arrived while a read waited, oldest first (owned by the
    // caller, to free with std::free).
    xcb_generic_event_t* takeDeferred();

private:
    void answer(const xcb_selection_request_event_t& request);
    bool waitForNotify(xcb_selection_notify_event_t& out);
    void flush();

    CX11Connection& connection_;
    std::function<void()> drain_;
    uint32_t window_ = 0; // owns the selection and receives what we read
    std::string text_;
    bool owner_ = false;
    bool installed_ = false;
    CClipboard* previous_ = nullptr;
    std::deque<xcb_generic_event_t*> deferred_;
};

} // namespace zel
