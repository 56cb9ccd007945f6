#pragma once
// Main thread only.
//
// Looks for the windows of other programs' dialogs without waiting on the
// X server: each step sends its requests together, and `advance`, called
// whenever the connection was read, takes their replies as they arrive and
// sends the next step's. A search costs the host's thread no wait.
//
// What it finds are the windows a dialog can be: shown (viewable), not
// override-redirect, and a window manager's client (WM_STATE set; the
// windows of _NET_CLIENT_LIST where the manager keeps one) or, with no
// manager, a child of the root. A toolkit's hidden windows of the same
// process (GTK's leader, its unmapped override-redirect pop-ups, which
// stand above the dialog among the root's children) are none of them.

#include "Platform/X11/CX11Connection.h"

#include <cstdint>
#include <vector>

namespace zel {

class CX11DialogSearch {
public:
    struct CCandidate {
        uint32_t window = 0;
        int64_t pid = -1;          // _NET_WM_PID, -1 when it has none
        uint32_t transientFor = 0; // WM_TRANSIENT_FOR, 0 when it has none
    };

    explicit CX11DialogSearch(CX11Connection& connection);
    // Replies still to come are discarded.
    ~CX11DialogSearch();
    CX11DialogSearch(const CX11DialogSearch&) = delete;
    CX11DialogSearch& operator=(const CX11DialogSearch&) = delete;

    // Sends the first step's requests; a search under way goes on, and
    // another follows it (what it saw may be older than the reason asking).
    void start();
    bool running() const { return step_ != Step::Idle; }
    // Takes the replies that arrived and sends the next step's requests.
    // True when a search ended: `candidates` then holds what it found,
    // the oldest client (or the lowest window) first.
    bool advance();
    const std::vector<CCandidate>& candidates() const { return candidates_; }

private:
    enum class Step : uint8_t { Idle, Top, Windows, Inner };
    enum class Ask : uint8_t { Tree, ClientList, Attributes, Pid, State, Transient };
    struct CRequest {
        unsigned int sequence = 0;
        Ask ask = Ask::Tree;
        size_t index = 0; // into windows_
    };
    struct CWindow {
        uint32_t xid = 0;
        bool rootChild = false;
        bool shown = false;     // viewable, input-output, not override-redirect
        bool managed = false;   // WM_STATE
        int64_t pid = -1;
        uint32_t transientFor = 0;
        std::vector<uint32_t> children; // a root child's, where no client list
    };

    void send(Ask ask, uint32_t xid, size_t index);
    // Asks what makes the windows from `first` on candidates, and (for the
    // root's children, without a client list) their children.
    void inspect(size_t first, bool withChildren);
    void take(const CRequest& request, void* reply);
    void cancel();
    void finish();

    CX11Connection& connection_;
    Step step_ = Step::Idle;
    bool again_ = false;
    std::vector<CRequest> requests_; // oldest first, as the replies come
    size_t answered_ = 0;
    std::vector<uint32_t> rootChildren_, clientList_;
    std::vector<CWindow> windows_;
    std::vector<CCandidate> candidates_;
};

} // namespace zel
