#pragma once
// Main thread only (the pending table has its own lock, since the service is
// shared by every editor of the process).
//
// The process-wide file-dialog service: editor objects file a request with
// `openDialog`; the dialog opens later, from the main loop, through the
// windowing interface's asynchronous file dialog (the desktop's chooser on
// X11, a scripted queue on the headless backend), and a confirmed choice
// comes back as the request's result event of the owner, raised through
// the event bridges of its listeners. The owner need not outlive the dialog.
//
// A dialog moves through: filed (id taken, open posted) -> running (the
// platform dialog is shown) -> completed (result event, or nothing) -> close
// posted -> closed (record erased). Ids start at 1 and are never reused.
//
// The start-up builds the service (`startup`), calls `clearGlobalObjectField`
// and tears it down at unload (`shutdown`), which first closes the platform
// dialogs still open.

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "Platform/PlatformUITypes.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zel {

class CAppData;
class CObject;
struct CFileDialogResult;

class CFileDialog : public CZelMemAllocator {
public:
    static constexpr uint32_t kModeOpen = 0;
    static constexpr uint32_t kModeSave = 1;
    static constexpr uint32_t kModeChooseFolder = 2;

    // A request, copied whole into the service: the caller may destroy its
    // own as soon as `openDialog` returned.
    struct CRequest {
        uint32_t mode = kModeOpen; // any other value is invalid
        // The start folder; replaced by the remembered one of `folderKey`.
        CString folder = ".";
        // Proposed name (save mode; blanks replace | \ / * " > < ?).
        CString fileName;
        // Appended with a dot to chosen names without an extension; when
        // empty, the smallest key of `fileTypes`.
        CString defaultExtension;
        // Extension (without the dot) -> description; the keys are the
        // allowed types, the descriptions label the filters.
        CStringMap fileTypes;
        // Open mode: several files; the result then takes the counted form.
        uint8_t isMultiSelect = 0;
        // Raised on behalf of the owner when the dialog was confirmed.
        CString resultEvent;
        // Copied into the result event's parameters.
        CAttrMap resultParams;
        // The application-data record ("adat") remembering the last chosen
        // folder: a leading '/' selects the global store (the name is the
        // rest), otherwise the local store; empty: nothing is remembered.
        CString folderKey;
    };

    enum class Stage : uint8_t {
        None,    // the placeholder: the id is not filed
        Filed,   // waiting for its open on the main loop
        Running, // the platform dialog is open
    };

    struct CPendingDialog {
        Stage stage = Stage::None;
        CRequest request;
        CString ownerName;     // the owner's full name
        uint32_t serverId = 0; // the notify server of the owner's tree
        uint8_t isOwnerView = 0;
        // The system id of the window the owner's editor lives in (its
        // root's "ParentWindow"); 0: unknown.
        uint64_t parentWindow = 0;
        // The editor's own window the owner lies in (kNoView: the host's,
        // parentWindow).
        ViewHandle parentView = kNoView;
    };

    CFileDialog();

    static void startup();
    static void shutdown();
    // The service, or null outside the start-up's span.
    static CFileDialog* instance();

    // Start-up operation: resets the placeholder record; the application
    // name is not used. Never fails.
    CError* clearGlobalObjectField(const CString& applicationName);

    // Files the request and posts its open; returns before any dialog is
    // shown. Fails only when the remembered folder cannot be read (then
    // nothing is filed and no id is taken).
    CError* openDialog(CObject* owner, const CRequest& request);
    // The main loop's open of a filed request: shows the platform dialog,
    // which completes later. An invalid mode completes the request at once
    // and returns "Invalid file dialog mode.".
    CError* handleEvent(uint32_t id);
    // Completion with the chosen list: one path, or [folder, name 1, ...,
    // name n] for several files; empty: nothing chosen. Posts the close.
    void finishDialog(uint32_t id, const CStringArray& chosen);
    // Erases the record of the id.
    void closeDialog(uint32_t id);

    // A copy of the record (the placeholder for ids that are not filed).
    CPendingDialog findPending(uint32_t id);
    void removePending(uint32_t id);
    // The filed ids, ascending.
    std::vector<uint32_t> pendingIds();

    const CString& defaultFolder() const { return defaultFolder_; }
    bool hasPendingDialog();

    // Splits at the last '/': the folder without the '/' and the name; a
    // path without '/' gives two empty strings.
    static void splitPath(const CString& path, CString& folder, CString& name);
    // The store and record name that a folder key selects (store null when
    // the key is empty or the stores are not there).
    static CAppData* folderStore(const CString& folderKey, CString& recordName);

private:
    // What the platform dialog answered, turned into the chosen list.
    void completePlatformDialog(uint32_t id, const CFileDialogResult& result);
    // Where the owner learns that no dialog could be shown at all.
    void showOwnerError(const CPendingDialog& dialog, const CString& text);
    static void postClose(uint32_t id);

    std::recursive_mutex mutex_;
    CPendingDialog placeholder_;
    CTreeMap<uint32_t, CPendingDialog> pending_;
    uint32_t nextId_ = 1;
    CStringArray emptyList_;
    CString defaultFolder_;
};

} // namespace zel
