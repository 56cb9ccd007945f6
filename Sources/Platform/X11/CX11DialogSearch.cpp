/*
 * Collects the shown client windows of the display, with process id and transient parent, without
 * blocking on the server. start sends the first requests, and advance, called again as replies
 * come in, takes what has arrived and moves through the steps Top, Windows and Inner. Requests and
 * replies are paired by their order in requests_, with answered_ marking the next one due. finish
 * replaces candidates_ with the result, while cancel drops a search halfway.
 */
#include "Platform/X11/CX11DialogSearch.h"

#include <xcb/xcbext.h>

#include <cstdlib>

namespace zel {

namespace {

using Atom = CX11Connection::Atom;

// The most clients read from _NET_CLIENT_LIST, in 32-bit words.
constexpr uint32_t kClientListWords = 4096;

// The first 32-bit value of a property reply; false when it has none.
bool firstWord(const xcb_get_property_reply_t* reply, uint32_t& value)
{
    // A missing property comes back with format 0. The length is in bytes, so 4 is one whole
    // value.
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return false;
    value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return true;
}

} // namespace

CX11DialogSearch::CX11DialogSearch(CX11Connection& connection) : connection_(connection)
{
}

CX11DialogSearch::~CX11DialogSearch()
{
    cancel();
}

void CX11DialogSearch::start()
{
    if (running()) {
        // However many calls come during a search, they lead to one new search, which finish
        // starts.
        again_ = true;
        return;
    }
    if (!connection_.valid())
        return;
    // candidates_ is not cleared here, so the previous result stays readable until finish replaces
    // it.
    requests_.clear();
    answered_ = 0;
    rootChildren_.clear();
    clientList_.clear();
    windows_.clear();
    step_ = Step::Top;
    // The tree is needed only if the client list turns out empty, but asking for both together
    // saves a second wait.
    send(Ask::Tree, connection_.root(), 0);
    send(Ask::ClientList, connection_.root(), 0);
    connection_.flush();
}

// Puts a request into xcb's buffer and records its sequence number; the caller has to flush. The
// index is the entry of windows_ that the answer belongs to, and is unused in the Top step.
void CX11DialogSearch::send(Ask ask, uint32_t xid, size_t index)
{
    xcb_connection_t* c = connection_.get();
    unsigned int sequence = 0;
    switch (ask) {
    case Ask::Tree:
        sequence = xcb_query_tree(c, xid).sequence;
        break;
    case Ask::ClientList:
        sequence = xcb_get_property(c, 0, xid, connection_.atom(Atom::NetClientList), XCB_ATOM_WINDOW, 0,
                                    kClientListWords)
                           .sequence;
        break;
    case Ask::Attributes:
        sequence = xcb_get_window_attributes(c, xid).sequence;
        break;
    case Ask::Pid:
        sequence = xcb_get_property(c, 0, xid, connection_.atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 0, 1).sequence;
        break;
    case Ask::State:
        // Any type is accepted, since take looks only at whether the property exists.
        sequence =
            xcb_get_property(c, 0, xid, connection_.atom(Atom::WmState), XCB_GET_PROPERTY_TYPE_ANY, 0, 1).sequence;
        break;
    case Ask::Transient:
        sequence = xcb_get_property(c, 0, xid, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1).sequence;
        break;
    }
    requests_.push_back({sequence, ask, index});
}

// Asks four questions per window from `first` on, five with the children: 10 windows make 40 or 50
// requests. The indexes stay right because windows_ only grows while requests are open.
void CX11DialogSearch::inspect(size_t first, bool withChildren)
{
    for (size_t i = first; i < windows_.size(); ++i) {
        const uint32_t xid = windows_[i].xid;
        for (Ask ask : {Ask::Attributes, Ask::Pid, Ask::State, Ask::Transient})
            send(ask, xid, i);
        if (withChildren)
            send(Ask::Tree, xid, i);
    }
}

// Returns true when a search completed and candidates_ is new. False means that replies are still
// due, that no search runs, or that the connection broke and the search was cancelled.
bool CX11DialogSearch::advance()
{
    if (!running())
        return false;
    if (!connection_.valid()) {
        cancel();
        return false;
    }
    xcb_connection_t* c = connection_.get();
    for (;;) {
        // The replies come in the order asked.
        while (answered_ < requests_.size()) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr; // a window gone meanwhile
            // Zero means the reply is not here yet. answered_ keeps the place, and the next call
            // goes on from this request.
            if (xcb_poll_for_reply(c, requests_[answered_].sequence, &reply, &error) == 0)
                return false;
            // For a window that has vanished the reply is null and the error is set; take then
            // leaves the window's defaults. Both pointers are ours to free.
            take(requests_[answered_], reply);
            std::free(reply);
            std::free(error);
            ++answered_;
        }
        requests_.clear();
        answered_ = 0;
        if (step_ == Step::Top) {
            // A window manager's clients where it lists them; otherwise the
            // root's children and, where a manager framed them, theirs.
            const bool listed = !clientList_.empty();
            for (uint32_t xid : listed ? clientList_ : rootChildren_) {
                CWindow window;
                window.xid = xid;
                window.rootChild = !listed;
                windows_.push_back(window);
            }
            step_ = Step::Windows;
            // Windows from the manager's list are not searched for children, so their Inner step
            // has nothing to ask.
            inspect(0, !listed);
        } else if (step_ == Step::Windows) {
            // Fixed before the loop appends, so that the new windows are neither searched for
            // children here nor inspected a second time.
            const size_t inner = windows_.size();
            for (size_t i = 0; i < inner; ++i) {
                // A copy, because push_back on windows_ can move its elements and would leave a
                // reference into them dangling.
                const std::vector<uint32_t> children = windows_[i].children;
                for (uint32_t xid : children) {
                    CWindow window;
                    window.xid = xid;
                    windows_.push_back(window);
                }
            }
            step_ = Step::Inner;
            inspect(inner, false);
        } else {
            finish();
            return true;
        }
        // With nothing asked, no reply would come to cause another call, so the loop goes straight
        // on. An empty Inner step thus reaches finish within the same call.
        if (!requests_.empty()) {
            connection_.flush();
            return false;
        }
    }
}

void CX11DialogSearch::take(const CRequest& request, void* reply)
{
    if (reply == nullptr)
        return;
    if (request.ask == Ask::Tree) {
        auto* tree = static_cast<xcb_query_tree_reply_t*>(reply);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // The same request serves two steps: the root's children in Top, and a window's own
        // children afterwards.
        std::vector<uint32_t>& into = step_ == Step::Top ? rootChildren_ : windows_[request.index].children;
        into.assign(children, children + xcb_query_tree_children_length(tree));
        return;
    }
    if (request.ask == Ask::ClientList) {
        auto* list = static_cast<xcb_get_property_reply_t*>(reply);
        if (list->format == 32) {
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(list));
            // The length is in bytes: 12 bytes are three window ids.
            clientList_.assign(values, values + xcb_get_property_value_length(list) / 4);
        }
        return;
    }
    CWindow& window = windows_[request.index];
    uint32_t word = 0;
    switch (request.ask) {
    case Ask::Attributes: {
        auto* attributes = static_cast<xcb_get_window_attributes_reply_t*>(reply);
        // Viewable means that the window and all its ancestors are mapped. Override-redirect
        // windows, such as menus and tooltips, bypass the window manager and are left out, as are
        // input-only ones.
        window.shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && attributes->override_redirect == 0;
        break;
    }
    case Ask::Pid:
        if (firstWord(static_cast<xcb_get_property_reply_t*>(reply), word))
            window.pid = word;
        break;
    case Ask::State:
        // Window managers set WM_STATE on the client windows they manage; type NONE means the
        // property is absent.
        window.managed = static_cast<xcb_get_property_reply_t*>(reply)->type != XCB_ATOM_NONE;
        break;
    case Ask::Transient:
        if (firstWord(static_cast<xcb_get_property_reply_t*>(reply), word))
            window.transientFor = word;
        break;
    case Ask::Tree:
    case Ask::ClientList:
        break;
    }
}

// A window counts if it is shown and either carries WM_STATE or is a direct child of the root.
// Without a client list, a frame and the client inside it can therefore both become candidates.
void CX11DialogSearch::finish()
{
    candidates_.clear();
    for (const CWindow& window : windows_)
        if (window.shown && (window.managed || window.rootChild))
            candidates_.push_back({window.xid, window.pid, window.transientFor});
    windows_.clear();
    // Idle has to be set before start is called, which would otherwise take the search as still
    // running and just set again_. After such a restart advance still returns true for the
    // finished search.
    step_ = Step::Idle;
    if (again_) {
        again_ = false;
        start();
    }
}

void CX11DialogSearch::cancel()
{
    // Replies before answered_ were already taken. For the rest xcb is told to throw them away on
    // arrival, or they would stay stored in the connection with nobody to fetch them.
    if (connection_.valid())
        for (size_t i = answered_; i < requests_.size(); ++i)
            xcb_discard_reply(connection_.get(), requests_[i].sequence);
    requests_.clear();
    answered_ = 0;
    windows_.clear();
    step_ = Step::Idle;
    again_ = false;
}

} // namespace zel
