#pragma once
// Main thread only.
//
// The desktop's own open, save and folder dialogs through the XDG desktop
// portal's "org.freedesktop.portal.FileChooser" on the session bus, spoken
// over a private connection that lives in the loop host while requests are
// open (it is dropped when the last one completed). Each request subscribes
// to the "Response" signal of its predicted request object before it calls
// OpenFile or SaveFile, and completes from that signal; a folder request is
// OpenFile with "directory". The only blocking round trips are the
// connection's registration and the check that the portal runs, each
// bounded by kBlockingTimeoutMs.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CLoopHost.h"
#include "Platform/PlatformUITypes.h"
#include "Platform/Portal/CDBusLink.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zel {

class CPortalFileChooser {
public:
    static constexpr int kBlockingTimeoutMs = 1000;
    static constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

    // `busAddress` empty: the session bus.
    explicit CPortalFileChooser(CLoopHost& host, std::string busAddress = {});
    ~CPortalFileChooser();
    CPortalFileChooser(const CPortalFileChooser&) = delete;
    CPortalFileChooser& operator=(const CPortalFileChooser&) = delete;

    enum class Start : uint8_t { Started, NoPortal };
    // Shows the portal's dialog; `done` runs later from the main loop. With
    // NoPortal (no bus, or no portal running on it) nothing was sent and
    // `done` is dropped.
    Start open(const CFileDialogRequest& request, FileDialogDone done);
    // Closes every open request (Request.Close), drops their completions
    // and the connection.
    void closeAll();
    size_t openCount() const { return requests_.size(); }

    // The portal's parent-window text: "x11:" and the id in lower-case
    // hexadecimal; empty for 0.
    static std::string parentWindowText(uint64_t window);

private:
    struct CPending {
        std::string handle; // the request object's path
        uint32_t callSerial = 0;
        FileDialogDone done;
    };

    bool connect();
    bool portalRuns();
    void onMessage(DBusMessage* message);
    void onCallReply(DBusMessage* message);
    void onResponse(DBusMessage* message);
    void complete(std::map<uint64_t, CPending>::iterator it, CFileDialogResult result);
    void subscribe(const std::string& handle, bool subscribed);
    void postDropWhenIdle();

    std::string busAddress_;
    CDBusLink link_;
    CFileDialogCompletion completion_;
    std::map<uint64_t, CPending> requests_;
    uint64_t nextToken_ = 1;
    std::shared_ptr<CPortalFileChooser*> self_;
};

} // namespace zel
