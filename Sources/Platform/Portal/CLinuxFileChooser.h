#pragma once
// Main thread only.
//
// The file dialogs of the X11 backend: the desktop portal first; when no
// portal answers, zenity or kdialog; with neither, the request completes as
// cancelled with kNoChooserNotice. Completions run from the main loop, after
// `open` returned. `closeAll` is for the module's unload: it closes every
// open request, removes the descriptors from the loop host and drops the
// connection, so that no callback reaches unloaded code.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CLoopHost.h"
#include "Platform/PlatformUITypes.h"
#include "Platform/Portal/CFallbackFileChooser.h"
#include "Platform/Portal/CPortalFileChooser.h"

#include <string>

namespace zel {

class CLinuxFileChooser {
public:
    static constexpr const char* kNoChooserNotice = CFallbackFileChooser::kNoChooserNotice;

    struct COptions {
        // The bus of the portal; empty: the session bus.
        std::string busAddress;
    };

    explicit CLinuxFileChooser(CLoopHost& host, COptions options = {});

    // Returns the dialog's ticket (0: no program of ours runs it: the
    // portal's, or none).
    uint64_t open(const CFileDialogRequest& request, FileDialogDone done);
    // Gets ready for the dialogs to come (the chooser program's options
    // asked ahead of need); nothing waits for it.
    void prepare() { fallback_.prepare(); }
    bool knowsProgramOptions() { return fallback_.knowsOptions(); }
    // The chooser program's process behind a ticket while it runs; -1 for
    // none.
    pid_t processOf(uint64_t ticket) const { return ticket != 0 ? fallback_.processOf(ticket) : pid_t(-1); }
    // Ends the dialog of a ticket as cancelled: its program is ended (its
    // windows go with it) and its completion follows from the main loop.
    void close(uint64_t ticket)
    {
        if (ticket != 0)
            fallback_.close(ticket);
    }
    void closeAll();
    size_t openCount() const { return portal_.openCount() + fallback_.openCount(); }

private:
    CPortalFileChooser portal_;
    CFallbackFileChooser fallback_;
    CFileDialogCompletion completion_;
};

} // namespace zel
