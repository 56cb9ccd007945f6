// The X11 backend's file dialogs: each belongs to the window that asked for
// it (its parent: a window of our own, or the top-level around the host's
// window that holds the asking view) and is modal to it: while it is open
// that window takes no pointer or key input, and a press on it brings the
// dialog forward. One dialog at a time per window and per editor (the
// views and windows of one host's window): another request while one is
// open brings the open one forward and completes as cancelled.
//
// A chooser program's dialog window is looked for without waiting on the
// server (CX11DialogSearch): when a window manager lists a new client, or
// at a press while it is not known yet. Once found it is kept, and made
// transient for its parent where the program did not say whose it is (a
// window manager then keeps it above that window). The dialog ends, as
// cancelled, when its window goes: closed, destroyed or hidden (its host
// hid the editor).

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CLinuxFileChooser.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11DialogSearch.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Send.h"

#include <xcb/xcbext.h>

#include <algorithm>

namespace zel {

namespace {

// How often the windows are searched again while a dialog's window is not
// found: soon enough for a press, rarely enough to cost nothing.
constexpr double kDialogSearchRetrySeconds = 0.1;
// A _NET_WM_STATE request's action and source (EWMH).
constexpr uint32_t kNetWmStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

// The dialog's window among a search's candidates: the chooser program's
// by its process (its first: a window it opens from there, such as a
// question, stands above it with it), else one not ours that is transient
// for the dialog's parent; null when none is.
template <typename IsOurs>
const CX11DialogSearch::CCandidate* dialogWindowAmong(const std::vector<CX11DialogSearch::CCandidate>& candidates,
                                                      pid_t pid, uint32_t parent, IsOurs isOurs)
{
    const CX11DialogSearch::CCandidate* byParent = nullptr;
    for (const CX11DialogSearch::CCandidate& candidate : candidates) {
        if (isOurs(candidate.window))
            continue;
        if (pid > 0 && candidate.pid == pid)
            return &candidate;
        if (byParent == nullptr && parent != 0 && candidate.transientFor == parent)
            byParent = &candidate;
    }
    return byParent;
}

} // namespace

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
        const uint32_t parent = asking->embedded ? hostClientWindow(asking->parentNow) : asking->xid;
        if (parent != 0)
            owned.parentWindow = parent;
    }
    COpenDialog dialog;
    dialog.asking = asking != nullptr ? asking->handle : kNoView;
    dialog.host = asking != nullptr ? hostParentOf(*asking) : 0;
    dialog.parent = uint32_t(owned.parentWindow);
    if (asking != nullptr)
        for (COpenDialog& open : dialogs_)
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

void CX11PlatformUI::endFileDialogsOf(ViewHandle view)
{
    // A portal's dialog (no ticket) is the portal's to end.
    std::vector<uint64_t> tickets;
    std::erase_if(dialogs_, [&](const COpenDialog& d) {
        if (d.asking != view || d.ticket == 0)
            return false;
        tickets.push_back(d.ticket);
        return true;
    });
    for (uint64_t ticket : tickets)
        fileChooser_->close(ticket);
}

CX11PlatformUI::COpenDialog* CX11PlatformUI::fileDialogOf(ViewHandle view)
{
    auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [view](const COpenDialog& d) { return d.asking == view; });
    return it != dialogs_.end() ? &*it : nullptr;
}

bool CX11PlatformUI::takeModalInput(CWindow& window, const void* raw, uint8_t type)
{
    COpenDialog* dialog = fileDialogOf(window.handle);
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

void CX11PlatformUI::bringFileDialogForward(COpenDialog& dialog)
{
    if (!connected())
        return;
    followFileDialogSearch();
    if (dialog.window != 0) {
        CX11Window::activate(*connection_, dialog.window);
        flush();
        return;
    }
    dialog.forwardWhenFound = true;
    searchFileDialogWindows();
}

void CX11PlatformUI::searchFileDialogWindows()
{
    if (!connected())
        return;
    if (dialogSearch_ == nullptr)
        dialogSearch_ = std::make_unique<CX11DialogSearch>(*connection_);
    dialogSearch_->start();
    // Its replies wake the loop, unless a round trip made meanwhile read
    // them off the connection first: the retry timer takes them then.
    keepSearchingForDialogWindows();
}

void CX11PlatformUI::onClientListChanged()
{
    followMovedHosts();
    if (std::any_of(dialogs_.begin(), dialogs_.end(), [](const COpenDialog& d) { return d.window == 0; }))
        searchFileDialogWindows();
}

void CX11PlatformUI::settleFoundFileDialog(COpenDialog& dialog, bool madeTransient)
{
    xcb_connection_t* c = connection_->get();
    // Modal to its parent, as --modal makes zenity's (a program whose help
    // came late, or one without the option, was not told): a window
    // manager changes the state of a shown window when asked (EWMH): add,
    // the modal state, no second one, from an application.
    xcb_client_message_event_t state{};
    state.response_type = XCB_CLIENT_MESSAGE;
    state.format = 32;
    state.window = dialog.window;
    state.type = connection_->atom(CX11Connection::Atom::NetWmState);
    state.data.data32[0] = kNetWmStateAdd;
    state.data.data32[1] = connection_->atom(CX11Connection::Atom::NetWmStateModal);
    state.data.data32[3] = kSourceApplication;
    sendEvent(c, false, connection_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
              state);
    if (!madeTransient)
        return; // its window manager placed it knowing whose it is
    CDialogPlacing placing;
    placing.window = dialog.window;
    placing.size = xcb_get_geometry(c, dialog.window).sequence;
    placing.parentSize = xcb_get_geometry(c, dialog.parent).sequence;
    placing.parentPlace = xcb_translate_coordinates(c, dialog.parent, connection_->root(), 0, 0).sequence;
    dialogPlacings_.push_back(placing);
}

void CX11PlatformUI::followFileDialogPlacing()
{
    xcb_connection_t* c = connection_->get();
    bool moved = false;
    std::erase_if(dialogPlacings_, [&](const CDialogPlacing& placing) {
        // The replies come in the order asked: the last one there, all are.
        void* place = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, placing.parentPlace, &place, &error) == 0)
            return false;
        std::free(error);
        void* size = nullptr;
        void* parentSize = nullptr;
        xcb_poll_for_reply(c, placing.size, &size, &error);
        std::free(error);
        xcb_poll_for_reply(c, placing.parentSize, &parentSize, &error);
        std::free(error);
        if (size != nullptr && parentSize != nullptr && place != nullptr) {
            // Centred on its parent, as a window manager places a transient
            // dialog, and kept on the screen.
            auto* own = static_cast<xcb_get_geometry_reply_t*>(size);
            auto* parent = static_cast<xcb_get_geometry_reply_t*>(parentSize);
            auto* origin = static_cast<xcb_translate_coordinates_reply_t*>(place);
            const xcb_screen_t* screen = connection_->screen();
            int32_t x = origin->dst_x + (int32_t(parent->width) - int32_t(own->width)) / 2;
            int32_t y = origin->dst_y + (int32_t(parent->height) - int32_t(own->height)) / 2;
            if (screen != nullptr) {
                x = std::max(0, std::min(x, int32_t(screen->width_in_pixels) - int32_t(own->width)));
                y = std::max(0, std::min(y, int32_t(screen->height_in_pixels) - int32_t(own->height)));
            }
            const uint32_t values[] = {uint32_t(x), uint32_t(y)};
            xcb_configure_window(c, placing.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
            moved = true;
        }
        std::free(size);
        std::free(parentSize);
        std::free(place);
        return true;
    });
    if (moved)
        flush();
}

void CX11PlatformUI::followFileDialogSearch()
{
    if (!dialogPlacings_.empty() && connected())
        followFileDialogPlacing();
    if (dialogSearch_ == nullptr || !connected() || !dialogSearch_->advance())
        return;
    bool changed = false;
    for (COpenDialog& dialog : dialogs_) {
        if (dialog.window != 0)
            continue;
        const CX11DialogSearch::CCandidate* found =
            dialogWindowAmong(dialogSearch_->candidates(), fileChooser_->processOf(dialog.ticket), dialog.parent,
                              [this](uint32_t xid) { return findWindow(xid) != nullptr; });
        if (found == nullptr)
            continue;
        dialog.window = found->window;
        // A chooser that did not make its dialog transient (zenity's file
        // selection ignores --attach) gets it made so; its window may have
        // been raised over it before, which the window manager does not undo
        // when the dialog becomes transient, so it is raised once.
        const bool madeTransient = found->transientFor == 0 && dialog.parent != 0;
        if (madeTransient)
            xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, dialog.window, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &dialog.parent);
        settleFoundFileDialog(dialog, madeTransient);
        if (dialog.forwardWhenFound)
            CX11Window::activate(*connection_, dialog.window);
        else if (madeTransient)
            CX11Window::raise(*connection_, dialog.window);
        changed = true;
    }
    if (!dialogSearch_->running())
        keepSearchingForDialogWindows();
    if (changed)
        flush();
}

void CX11PlatformUI::keepSearchingForDialogWindows()
{
    const bool unknown =
            std::any_of(dialogs_.begin(), dialogs_.end(), [](const COpenDialog& d) { return d.window == 0; });
    if (!unknown) {
        stopSearchingForDialogWindows();
        return;
    }
    if (dialogSearchRetry_ != 0)
        return;
    CMainLoop::TimerId id = 0;
    const auto retry = [this] {
        followFileDialogSearch();
        if (dialogSearchRetry_ != 0)
            searchFileDialogWindows();
    };
    if (CMainLoop::instance().addTimer(kDialogSearchRetrySeconds, retry, id) == 0)
        dialogSearchRetry_ = id;
}

void CX11PlatformUI::stopSearchingForDialogWindows()
{
    if (dialogSearchRetry_ != 0)
        CMainLoop::instance().removeTimer(dialogSearchRetry_);
    dialogSearchRetry_ = 0;
}

} // namespace zel
