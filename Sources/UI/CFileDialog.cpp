/*
 * Runs file dialogs for objects and reports each choice to its owner as an event. A request is
 * filed under an id in `openDialog`, opened from the main loop by `handleEvent`, turned into a
 * list of names by `completePlatformDialog`, and dispatched by `finishDialog`, which then posts
 * the entry's removal. The owner is kept by server id and name, not by pointer, because it may be
 * gone when the user answers. A mutex guards the pending entries; the methods work on copies and
 * do not hold it while they call the platform or the owner.
 */
#include "UI/CFileDialog.h"

#include "Core/CAppData.h"
#include "Core/CLog.h"
#include "Core/CMemoryReader.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"

#include <cstdint>

namespace zel {

namespace {

CFileDialog* gFileDialog = nullptr;
// Counts the services made: what a service posted to the main loop reaches
// only that service, never a later one with the same ids.
uint64_t gServiceNumber = 0;

// The service, when it is still the one numbered `number`.
CFileDialog* serviceNumbered(uint64_t number)
{
    // After a shutdown without a new startup the number still matches, but the pointer is null, so
    // late calls find nothing in that case too.
    return number == gServiceNumber ? gFileDialog : nullptr;
}

// Characters a file name of the save dialog cannot hold, in the order in
// which they are replaced by blanks.
constexpr const char* kUnsafeNameCharacters[] = {"|", "\\", "/", "*", "\"", ">", "<", "?"};

bool isValidMode(uint32_t mode)
{
    return mode == CFileDialog::kModeOpen || mode == CFileDialog::kModeSave || mode == CFileDialog::kModeChooseFolder;
}

// A name completed with "." + the default extension when it has none.
CString withDefaultExtension(const CString& name, const CString& defaultExtension)
{
    if (name.isEmpty() || defaultExtension.isEmpty())
        return name;
    // With the default "mid", "song" becomes "song.mid", while "song.wav" has its dot at 4 with
    // text after it and is kept.
    const int32_t dot = name.findLast(CString("."));
    if (dot >= 0 && uint32_t(dot) + 1 < name.length())
        return name;
    CString completed = name;
    completed.append(".");
    completed.append(defaultExtension);
    return completed;
}

uint64_t parentWindowOf(CObject* owner)
{
    CObject* root = owner != nullptr ? owner->getRoot() : nullptr;
    CAttrValue* value = root != nullptr ? root->findAttr(CString("ParentWindow")) : nullptr;
    if (value == nullptr)
        return 0;
    // The attribute may hold the window as a pointer or as a number; the pointer is tried first,
    // and 0 stands for no parent.
    if (void* handle = value->getPtr())
        return uint64_t(reinterpret_cast<uintptr_t>(handle));
    const double id = value->getDouble(0.0);
    // The upper bound is 2 to the power of 64: converting a double outside the target's range is
    // undefined. NaN fails both comparisons and gives 0 as well.
    return id >= 1.0 && id < 18446744073709551616.0 ? uint64_t(id) : 0;
}

// The top-level window of the editor's own that the owner view lies in,
// whose dialog it is; kNoView for the main window in a host's view.
ViewHandle parentViewOf(CObject* owner)
{
    // The cast of a null owner gives null, and each step passes null on, so an owner that is no
    // view or lies in no window ends at kNoView.
    auto* view = dynamic_cast<CView*>(owner);
    CWindowRenderer* window = view != nullptr ? view->getWindow() : nullptr;
    CWindowRenderer* top = window != nullptr ? window->getTopLevelWindow() : nullptr;
    return top != nullptr && !top->isEmbedded() ? top->getNativeWindow() : kNoView;
}

CFileDialogRequest platformRequest(const CFileDialog::CPendingDialog& dialog)
{
    const CFileDialog::CRequest& request = dialog.request;
    CFileDialogRequest out;
    // Any mode that is not save or folder maps to Open; `handleEvent` has turned away invalid
    // modes before this runs.
    out.kind = request.mode == CFileDialog::kModeSave    ? CFileDialogRequest::Kind::Save
        : request.mode == CFileDialog::kModeChooseFolder ? CFileDialogRequest::Kind::ChooseFolder
                                                         : CFileDialogRequest::Kind::Open;
    // Narrow text holds Latin-1 characters; the platform takes UTF-8.
    out.folder = request.folder.toStdString();
    out.parentWindow = dialog.parentWindow;
    out.parentView = dialog.parentView;
    if (request.mode == CFileDialog::kModeChooseFolder)
        return out;
    out.fileName = request.fileName.toStdString();
    // A save dialog stays single even when the request asks for several files.
    // `completePlatformDialog` makes the same test to choose the form of its list, so the two must
    // agree.
    out.multiple = request.mode == CFileDialog::kModeOpen && request.isMultiSelect != 0;
    // Extension and description of one type share an index in the two lists.
    for (const auto& type : request.fileTypes) {
        out.extensions.push_back(type.key.toStdString());
        out.descriptions.push_back(type.value.toStdString());
    }
    return out;
}

CString fromSystemText(const std::string& utf8)
{
    CString text;
    text.assignUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), uint32_t(utf8.size()));
    return text;
}

} // namespace

CFileDialog::CFileDialog() : defaultFolder_(".")
{
}

void CFileDialog::startup()
{
    // A repeated startup keeps the service and its number, so calls already posted still reach it.
    if (gFileDialog == nullptr) {
        gFileDialog = new CFileDialog();
        ++gServiceNumber;
    }
}

void CFileDialog::shutdown()
{
    if (gFileDialog == nullptr)
        return;
    // Platform dialogs still open would call back into unloaded code.
    bool anyRunning = false;
    // Entries that are only filed have no platform dialog yet; their posted open finds no service
    // later and does nothing.
    for (uint32_t id : gFileDialog->pendingIds())
        anyRunning = anyRunning || gFileDialog->findPending(id).stage == Stage::Running;
    if (anyRunning)
        CPlatformUI::instance().closeFileDialogs();
    // Deleted only after the platform dialogs are closed, so a result delivered during the close
    // still finds the service.
    delete gFileDialog;
    gFileDialog = nullptr;
}

CFileDialog* CFileDialog::instance()
{
    return gFileDialog;
}

CError* CFileDialog::clearGlobalObjectField(const CString&)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Resets only the entry that `findPending` returns for an unknown id; pending dialogs are not
    // touched, and the field name is ignored.
    placeholder_ = CPendingDialog();
    return nullptr;
}

CAppData* CFileDialog::folderStore(const CString& folderKey, CString& recordName)
{
    recordName.clear();
    if (folderKey.isEmpty())
        return nullptr;
    // The key "/samples" means the record "samples" in the global store, and "samples" the same
    // record in the local one. An empty key gives no store, and then no folder is remembered.
    if (folderKey.at(0) == '/') {
        recordName = folderKey.substring(1);
        return CAppData::global();
    }
    recordName = folderKey;
    return CAppData::local();
}

CError* CFileDialog::openDialog(CObject* owner, const CRequest& request)
{
    CPendingDialog dialog;
    dialog.stage = Stage::Filed;
    dialog.request = request;
    if (owner != nullptr) {
        dialog.ownerName = owner->getFullName();
        dialog.serverId = owner->getNotifyServerId();
        dialog.isOwnerView = dynamic_cast<CView*>(owner) != nullptr;
    }
    // Both parents are looked up now, because the pointer to the owner is not kept for the later
    // steps.
    dialog.parentWindow = parentWindowOf(owner);
    dialog.parentView = parentViewOf(owner);

    CRequest& copy = dialog.request;
    // Each unsafe character becomes one blank, so "a/b*" turns into "a b " and keeps its length.
    if (copy.mode == kModeSave)
        for (const char* unsafe : kUnsafeNameCharacters)
            copy.fileName.replaceAll(unsafe, " ");
    // `finishDialog` later completes names with this extension, so a request that names none gets
    // the one of its first file type.
    if (copy.defaultExtension.isEmpty() && copy.fileTypes.first() != nullptr)
        copy.defaultExtension = copy.fileTypes.first()->key;

    CString recordName;
    if (CAppData* store = folderStore(copy.folderKey, recordName)) {
        CBuffer content;
        store->readData(recordName, content, CAppData::kTypeData, false);
        // A stored folder takes the place of the requested one; without a record the request's own
        // folder stands. A record that cannot be read ends the call before anything is filed, so
        // no dialog opens.
        if (!content.isEmpty()) {
            CMemoryReader reader(content.data(), content.size());
            CString folder;
            if (CError* err = reader.readString(folder))
                return CError::add(err, ZEL_HERE, copy.folderKey);
            copy.folder = folder;
        }
    }

    uint32_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The id is taken and the entry filed under one lock, so two callers cannot get the same
        // id. Filing comes before the post, since the posted call looks the entry up.
        id = nextId_++;
        pending_[id] = dialog;
    }
    // The open runs from the main loop, after the caller returned.
    CMainLoop::instance().post([id, number = gServiceNumber] {
        if (CFileDialog* service = serviceNumbered(number))
            CError::logAndRelease(service->handleEvent(id));
    });
    return nullptr;
}

CError* CFileDialog::handleEvent(uint32_t id)
{
    CPendingDialog dialog = findPending(id);
    // An unknown id and a dialog already opened both stop here, so one request opens at most one
    // platform dialog.
    if (dialog.stage != Stage::Filed)
        return nullptr;
    if (!isValidMode(dialog.request.mode)) {
        // Finishing the entry before the error is returned keeps it from staying pending forever.
        finishDialog(id, emptyList_);
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The map's entry is changed, as `dialog` is only a copy. This comes before the platform
        // call, so a shutdown during that call knows that a dialog has to be closed.
        if (CPendingDialog* filed = pending_.lookup(id))
            filed->stage = Stage::Running;
    }
    CPlatformUI::instance().openFileDialog(platformRequest(dialog),
                                           [id, number = gServiceNumber](const CFileDialogResult& result) {
                                               if (CFileDialog* service = serviceNumbered(number))
                                                   service->completePlatformDialog(id, result);
                                           });
    return nullptr;
}

void CFileDialog::completePlatformDialog(uint32_t id, const CFileDialogResult& result)
{
    CPendingDialog dialog = findPending(id);
    // A result for an entry already removed is dropped.
    if (dialog.stage == Stage::None)
        return;
    CStringArray chosen;
    // A notice wins over any paths: the list stays empty, so the owner gets no result event and
    // the entry is just closed.
    if (!result.notice.empty()) {
        logMessage(result.notice.c_str());
        showOwnerError(dialog, fromSystemText(result.notice));
    } else if (!result.cancelled && !result.paths.empty()) {
        const bool counted = dialog.request.mode == kModeOpen && dialog.request.isMultiSelect != 0;
        if (!counted) {
            chosen.add(fromSystemText(result.paths.front()));
        } else {
            // [folder, name 1, ..., name n]: the folder of the first file.
            for (const std::string& path : result.paths) {
                // "/a/x.mid" and "/a/y.mid" give ["/a", "x.mid", "y.mid"]. A single file in this
                // mode gives two entries, so `finishDialog` can tell it from a lone full path by
                // the count.
                CString folder, name;
                splitPath(fromSystemText(path), folder, name);
                if (chosen.isEmpty())
                    chosen.add(folder);
                chosen.add(name);
            }
        }
    }
    finishDialog(id, chosen);
}

void CFileDialog::showOwnerError(const CPendingDialog& dialog, const CString& text)
{
    // Only a view that still exists shows it; the debug log has the line
    // either way.
    if (dialog.isOwnerView == 0)
        return;
    // Looked up by id and name at this moment; the cast gives null when the object is gone or is
    // no view.
    if (auto* view = dynamic_cast<CView*>(CNotifyServer::findObjectById(dialog.serverId, dialog.ownerName)))
        view->showErrorPopup(text, CString(), true);
}

void CFileDialog::finishDialog(uint32_t id, const CStringArray& chosen)
{
    CPendingDialog dialog = findPending(id);
    if (dialog.stage == Stage::None)
        return;
    const CRequest& request = dialog.request;
    // A cancelled or failed dialog has an empty list: no folder is stored and no event sent, but
    // the entry is still closed below.
    if (!chosen.isEmpty() && !chosen[0].isEmpty()) {
        // Starts from the parameters the caller gave, which come back with the event; the keys set
        // below replace ones of the same name.
        CAttrMap params(request.resultParams);
        CString path = chosen[0];
        // One entry is a full path. With the default "mid", "/a/x" gives the name "x.mid" and the
        // path "/a/". A chosen folder is not split: its path stays as it is and its name is empty.
        if (chosen.count() == 1) {
            CString name;
            if (request.mode != kModeChooseFolder) {
                const int32_t slash = path.findLast(CString("/"));
                if (slash < 0) {
                    name = path;
                    path.clear();
                } else {
                    name = path.substring(slash + 1);
                    path = path.substring(0, uint32_t(slash) + 1);
                }
            }
            name = withDefaultExtension(name, request.defaultExtension);
            // Reached with the flag set in save or folder mode, whose result is a lone path; the
            // owner then still gets the numbered form it asked for.
            if (request.isMultiSelect != 0) {
                params.get("count").setInt(1);
                params.get("0").setText(name);
            } else {
                params.get("filename").setText(name);
            }
        } else {
            // ["/a", "x.mid", "y"] with the default "mid" gives the path "/a/", "0" = "x.mid", "1"
            // = "y.mid" and a count of 2.
            path.append("/");
            int32_t counter = 0;
            for (int32_t i = 1; i < chosen.count(); ++i) {
                // Empty names are skipped without using up a number, so the keys run from 0 to
                // count - 1 without gaps.
                if (chosen[i].isEmpty())
                    continue;
                params.get(CString::fromInt(counter))
                    .setText(withDefaultExtension(chosen[i], request.defaultExtension));
                ++counter;
            }
            params.get("count").setInt(counter);
        }
        params.get("path").setText(path);

        CString recordName;
        if (CAppData* store = folderStore(request.folderKey, recordName)) {
            CWriteSeqBuffer buffer;
            // Failing to encode the folder is only logged; the owner gets its event all the same.
            if (CError* err = buffer.writeString(path)) {
                CError::logAndRelease(CError::add(err, ZEL_HERE, request.folderKey));
            } else {
                CBuffer content;
                buffer.detachData(content);
                store->writeData(recordName, content, this, CAppData::kTypeData);
            }
        }
        // This runs from a platform callback with no caller to return an error to, so the error is
        // logged here.
        if (CError* err = CNotifyServer::dispatchById(dialog.serverId, dialog.ownerName, request.resultEvent, params))
            CError::logAndRelease(CError::add(err, ZEL_HERE, request.resultEvent));
    }
    postClose(id);
}

void CFileDialog::postClose(uint32_t id)
{
    // Removal waits for a later turn of the main loop, so the entry still counts as pending while
    // the owner handles the event.
    CMainLoop::instance().post([id, number = gServiceNumber] {
        if (CFileDialog* service = serviceNumbered(number))
            service->closeDialog(id);
    });
}

void CFileDialog::closeDialog(uint32_t id)
{
    removePending(id);
}

CFileDialog::CPendingDialog CFileDialog::findPending(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const CPendingDialog* filed = pending_.lookup(id);
    // Returns a copy made under the lock, since a pointer into the map would not be protected
    // after it. Callers recognise an unknown id by the stage None.
    return filed != nullptr ? *filed : placeholder_;
}

void CFileDialog::removePending(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pending_.remove(id);
}

std::vector<uint32_t> CFileDialog::pendingIds()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A snapshot of the ids, so `shutdown` can look up entries without holding the lock across its
    // loop.
    std::vector<uint32_t> ids;
    for (const auto& entry : pending_)
        ids.push_back(entry.key);
    return ids;
}

bool CFileDialog::hasPendingDialog()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Counts filed and running dialogs as well as finished ones whose posted close has not run
    // yet.
    return pending_.count() != 0;
}

void CFileDialog::splitPath(const CString& path, CString& folder, CString& name)
{
    folder.clear();
    name.clear();
    const int32_t slash = path.findLast(CString("/"));
    if (slash < 0)
        return;
    // "/a/b.mid" gives "/a" and "b.mid". The slash belongs to neither part; `finishDialog` puts it
    // back for the event. A path without a slash leaves both parts empty.
    folder = path.substring(0, uint32_t(slash));
    name = path.substring(slash + 1);
}

} // namespace zel
