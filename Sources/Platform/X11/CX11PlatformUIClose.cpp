// The X11 backend and the ends of its windows that come from outside: a
// window manager's close of a window of ours (every top-level of ours takes
// WM_DELETE_WINDOW, so the manager asks rather than killing the connection
// that all the process's editors share), and a connection lost all the same.

#include "Platform/X11/CX11PlatformUI.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace zel {

void CX11PlatformUI::onCloseRequested(CWindow& window)
{
    // As a press on the window: while its file dialog is open, that dialog
    // is what the user meets.
    if (COpenDialog* dialog = fileDialogOf(window.handle)) {
        bringFileDialogForward(*dialog);
        return;
    }
    if (window.client != nullptr)
        window.client->onCloseRequest();
}

void CX11PlatformUI::onConnectionLost()
{
    // The server went, or ended the connection (xkill, a window manager that
    // kills the client) and with it every window of ours: nothing is read or
    // drawn any more, and each window's client hears once that its view is
    // gone. The windows stay known until closed (the calls do nothing), and
    // the main loop keeps running for the host.
    if (connectionWatch_ != CLoopHost::kNoWatch)
        host_.unwatchFd(connectionWatch_);
    connectionWatch_ = CLoopHost::kNoWatch;
    for (void* event : queued_)
        std::free(event);
    queued_.clear();
    std::vector<ViewHandle> all;
    for (auto& [id, window] : windows_)
        all.push_back(window->handle);
    std::weak_ptr<bool> alive = alive_;
    droppingConnection_ = true;
    for (ViewHandle view : all) {
        CWindow* window = find(view);
        if (window == nullptr || window->client == nullptr)
            continue;
        CPlatformViewClient* client = window->client;
        window->client = nullptr;
        client->onViewDestroyed();
        if (alive.expired())
            return;
    }
    droppingConnection_ = false;
}

bool CX11PlatformUI::dropLostConnection()
{
    std::weak_ptr<bool> alive = alive_;
    onConnectionLost(); // the clients not told yet
    if (alive.expired())
        return false;
    // Their handles go with the connection (a new one may give the same X
    // ids to other windows).
    while (!windows_.empty())
        takeWindow(ViewHandle(windows_.begin()->first));
    disconnect();
    return true;
}

} // namespace zel
