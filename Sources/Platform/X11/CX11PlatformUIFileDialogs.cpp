// The X11 backend's file dialogs: each belongs to the window that asked for
// it (its parent: a window of our own, or the top-level around the host's
// window that holds the asking view) and is modal to it: while it is open
// that window takes no pointer or key input, and a press on it brings the
// dialog forward. One dialog at a time per window and per editor (the
// views and windows of one host's window): another request while one is
// open brings the open one forward and completes as cancelled.

#include "Platform/Portal/CLinuxFileChooser.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

const CX11PlatformUI::CWindow* CX11PlatformUI::askingWindow(const CFileDialogRequest& request) const
{
    if (const CWindow* own = find(request.parentView))
        return own;
    if (request.parentWindow == 0)
        return nullptr;
    for (const auto& [id, window] : windows_)
        if (window->embedded && window->hostParent == request.parentWindow)
            return window.get();
    return nullptr;
}

void CX11PlatformUI::openFileDialog(const CFileDialogRequest& request, FileDialogDone done)
{
    CFileDialogRequest owned = request;
    const CWindow* asking = askingWindow(request);
    if (asking != nullptr && connected()) {
        const uint32_t parent = asking->embedded ? hostClientWindow(asking->hostParent) : asking->xid;
        if (parent != 0)
            owned.parentWindow = parent;
    }
    COpenDialog dialog;
    dialog.asking = asking != nullptr ? asking->handle : kNoView;
    dialog.host = asking != nullptr ? hostParentOf(*asking) : 0;
    dialog.parent = uint32_t(owned.parentWindow);
    if (asking != nullptr)
        for (const COpenDialog& open : dialogs_)
            if (open.asking == dialog.asking || (dialog.host != 0 && open.host == dialog.host)) {
                bringFileDialogForward(open);
                dialogCompletion_.post(std::move(done), CFileDialogCompletion::cancelled());
                return;
            }
    dialog.id = nextDialog_++;
    dialogs_.push_back(dialog);
    const uint64_t id = dialog.id;
    const uint64_t ticket = fileChooser_->open(
        owned, [this, alive = std::weak_ptr<bool>(alive_), id, done = std::move(done)](const CFileDialogResult& r) {
            if (alive.lock() != nullptr)
                std::erase_if(dialogs_, [id](const COpenDialog& d) { return d.id == id; });
            done(r);
        });
    for (COpenDialog& open : dialogs_)
        if (open.id == id)
            open.ticket = ticket;
}

void CX11PlatformUI::closeFileDialogs()
{
    fileChooser_->closeAll();
    dialogCompletion_.dropAll();
    dialogs_.clear();
}

const CX11PlatformUI::COpenDialog* CX11PlatformUI::fileDialogOf(ViewHandle view) const
{
    auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [view](const COpenDialog& d) { return d.asking == view; });
    return it != dialogs_.end() ? &*it : nullptr;
}

bool CX11PlatformUI::takeModalInput(CWindow& window, const void* raw, uint8_t type)
{
    const COpenDialog* dialog = fileDialogOf(window.handle);
    if (dialog == nullptr) {
        if (type == XCB_BUTTON_RELEASE) {
            // The release of a press taken while a dialog was open.
            const uint32_t bit = 1u << (static_cast<const xcb_button_release_event_t*>(raw)->detail & 31);
            const bool taken = (modalSwallowed_ & bit) != 0;
            modalSwallowed_ &= ~bit;
            return taken;
        }
        return false;
    }
    switch (type) {
    case XCB_BUTTON_PRESS:
        modalSwallowed_ |= 1u << (static_cast<const xcb_button_press_event_t*>(raw)->detail & 31);
        bringFileDialogForward(*dialog);
        return true;
    case XCB_BUTTON_RELEASE: {
        // A press from before the dialog ends as it began.
        const uint32_t bit = 1u << (static_cast<const xcb_button_release_event_t*>(raw)->detail & 31);
        const bool taken = (modalSwallowed_ & bit) != 0;
        modalSwallowed_ &= ~bit;
        return taken;
    }
    case XCB_MOTION_NOTIFY: {
        auto* e = static_cast<const xcb_motion_notify_event_t*>(raw);
        notePointer(e->root_x, e->root_y);
        return buttons_ == 0; // a drag from before goes on
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        return true;
    default:
        return false;
    }
}

void CX11PlatformUI::bringFileDialogForward(const COpenDialog& dialog)
{
    if (!connected())
        return;
    if (const uint32_t xid = fileDialogWindow(dialog); xid != 0) {
        CX11Window::activate(*connection_, xid);
        flush();
    }
}

uint32_t CX11PlatformUI::fileDialogWindow(const COpenDialog& dialog) const
{
    const pid_t pid = fileChooser_->processOf(dialog.ticket);
    const xcb_atom_t pidAtom = connection_->atom(CX11Connection::Atom::NetWmPid);
    auto tree = [this](uint32_t xid) {
        return connection_->roundTrip(
            [xid](xcb_connection_t* cc) { return xcb_query_tree_reply(cc, xcb_query_tree(cc, xid), nullptr); });
    };
    auto cardinal = [this](uint32_t xid, xcb_atom_t name, xcb_atom_t type) -> int64_t {
        xcb_get_property_reply_t* reply = connection_->roundTrip([xid, name, type](xcb_connection_t* cc) {
            return xcb_get_property_reply(cc, xcb_get_property(cc, 0, xid, name, type, 0, 1), nullptr);
        });
        int64_t value = -1;
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    };
    // The root's children (a window manager's frames among them) and their
    // children: the chooser program's window by its process, else a window
    // not ours that is transient for the dialog's parent.
    std::vector<uint32_t> candidates;
    if (xcb_query_tree_reply_t* top = tree(connection_->root())) {
        const xcb_window_t* list = xcb_query_tree_children(top);
        for (int i = xcb_query_tree_children_length(top) - 1; i >= 0; --i) {
            candidates.push_back(list[i]);
            if (xcb_query_tree_reply_t* inner = tree(list[i])) {
                const xcb_window_t* children = xcb_query_tree_children(inner);
                candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(inner));
                std::free(inner);
            }
        }
        std::free(top);
    }
    auto* self = const_cast<CX11PlatformUI*>(this);
    uint32_t found = 0;
    for (uint32_t xid : candidates)
        if (self->findWindow(xid) == nullptr && pid > 0 && cardinal(xid, pidAtom, XCB_ATOM_CARDINAL) == pid) {
            found = xid;
            break;
        }
    for (size_t i = 0; found == 0 && dialog.parent != 0 && i < candidates.size(); ++i)
        if (self->findWindow(candidates[i]) == nullptr &&
            cardinal(candidates[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW) == int64_t(dialog.parent))
            found = candidates[i];
    self->scheduleDrain();
    return found;
}

} // namespace zel
