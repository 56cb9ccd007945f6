// The preset manager's file commands: the dialogs that choose preset and
// bank files. A confirmed dialog answers with its result event, which runs
// the matching "perform-…" command on the item selected when the dialog
// opened (CFileCommandTarget), whatever is selected when it answers.
#include "UI/Presets/CPresetManager.h"

#include "Other/CParamInterfaceClient.h"
#include "UI/CFileDialog.h"
#include "UI/Presets/CFileCommandTarget.h"
#include "UI/Presets/CPresetFileCheck.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <algorithm>
#include <memory>

namespace zel {

namespace {

// What one file command asks of the dialog.
struct CFileRequestKind {
    uint32_t mode;
    const char* extension;
    const char* description;
    const char* resultEvent;
    // Load and save of one file type carry the same key, "defpath-bank" or "defpath-preset", so
    // both commands hand the dialog the same folder setting.
    const char* folderKey;
};
constexpr CFileRequestKind kBankLoad = {CFileDialog::kModeOpen, "cbf", "Compressed bank files", "on-bank-load",
                                        "defpath-bank"};
constexpr CFileRequestKind kBankSave = {CFileDialog::kModeSave, "cbf", "Compressed bank files", "on-bank-save",
                                        "defpath-bank"};
constexpr CFileRequestKind kPresetLoad = {CFileDialog::kModeOpen, "cpf", "Compressed preset files", "on-preset-load",
                                          "defpath-preset"};
constexpr CFileRequestKind kPresetSave = {CFileDialog::kModeSave, "cpf", "Compressed preset files", "on-preset-save",
                                          "defpath-preset"};

// Files a dialog request of the kind for `target`; a save proposes the
// prefix followed by `shownName`.
CError* openFileDialog(CObject* owner, const CFileRequestKind& kind, const CString& shownName,
                       const CFileCommandTarget& target)
{
    CFileDialog* service = CFileDialog::instance();
    // Without a dialog service the command ends quietly: null is the success result here, so the
    // caller sees no error.
    if (service == nullptr)
        return nullptr;
    CFileDialog::CRequest request;
    request.mode = kind.mode;
    request.fileTypes.findOrInsert(CString(kind.extension))->value = CString(kind.description);
    request.defaultExtension = CString(kind.extension);
    request.resultEvent = CString(kind.resultEvent);
    request.folderKey = CString(kind.folderKey);
    // The target travels inside the request's result parameters and is read back by targetOf()
    // when the dialog answers. This is what ties the answer to the selection at opening time.
    target.store(request.resultParams);
    // A load leaves fileName unset, which is why the load commands can pass an empty shownName.
    // For a save, prefix "My " and preset "Lead" propose "My Lead".
    if (kind.mode == CFileDialog::kModeSave)
        request.fileName = CString::concat(owner->getAttrString(CString("filename-prefix")), shownName);
    if (CError* err = service->openDialog(owner, request))
        return CError::add(err, ZEL_HERE, owner->getFullName());
    return nullptr;
}

// The chosen file of a dialog's answer (empty without a file name).
CString chosenPath(const CAttrMap& args)
{
    // The folder and the name are joined with nothing put between them, so "path" has to end in
    // its own separator: "/a/" and "x.cpf" give "/a/x.cpf". An empty result tells the perform
    // commands to do nothing.
    const CString name = args.readText("filename");
    return name.isEmpty() ? CString() : CString::concat(args.readText("path"), name);
}

} // namespace

CFileCommandTarget CPresetManager::selectedTarget() const
{
    return CFileCommandTarget::capture(sharedBanks_.list(), selectedBankIndex(), selectedPresetItem());
}

CFileCommandTarget CPresetManager::targetOf(const CAttrMap& args) const
{
    // An answer without a target (a command run directly) acts on the
    // selection.
    CFileCommandTarget target;
    return target.read(args) ? target : selectedTarget();
}

CError* CPresetManager::onBankLoad()
{
    return openFileDialog(this, kBankLoad, CString(), selectedTarget());
}

CError* CPresetManager::onBankSave()
{
    return openFileDialog(this, kBankSave, selectedText(bankList_), selectedTarget());
}

CError* CPresetManager::onPresetLoad()
{
    return openFileDialog(this, kPresetLoad, CString(), selectedTarget());
}

CError* CPresetManager::onPresetSave()
{
    return openFileDialog(this, kPresetSave, selectedText(presetList_), selectedTarget());
}

CError* CPresetManager::runFileError(const CPresetFileCheck::CFileCommand& command, const CString& path,
                                     CError* cause)
{
    return CPresetFileCheck::showFileError(*this, command, path, cause);
}

bool CPresetManager::adoptPresetId(CAudioPreset& preset)
{
    return CPresetFileCheck::adoptPresetId(preset, registryId_, getAttrString(CString("preset-id-compat")));
}

// Starts a save whose data has to come from the linked client. The path is parked in pendingFiles_
// under a request id until writeAnswer() gets the data. The preset index is cast to unsigned, so a
// preset save must pass 0 or more; a bank save passes -1, which is not used.
void CPresetManager::requestForFile(const CString& path, bool isBank, bool fromFactory, int32_t preset)
{
    CParamInterfaceClient* client = link_.linkedClient();
    // Leaving before the entry is made keeps pendingFiles_ free of requests that nobody was asked
    // to answer.
    if (client == nullptr)
        return;
    const uint32_t id = nextRequestId_++;
    // Recorded ahead of the request, so that an answer arriving while the call is still running
    // would already find its entry.
    pendingFiles_.push_back({id, path, isBank});
    if (isBank)
        client->requestBank(link_.listenerId(), id, fromFactory);
    else
        client->requestPreset(link_.listenerId(), id, fromFactory, uint32_t(preset), CParamInterfaceClient::kAllGroups);
}

// Second half of requestForFile(): matches an answer to its parked path and writes the file. The
// pointer belonging to isBank must be set, as it is dereferenced unchecked; the other one may be
// null.
CError* CPresetManager::writeAnswer(uint32_t requestId, bool isBank, const CAudioPreset* preset,
                                    const CAudioPresetBank* bank)
{
    const auto it = std::find_if(pendingFiles_.begin(), pendingFiles_.end(), [&](const CPendingFile& f) {
        return f.requestId == requestId && f.isBank == isBank;
    });
    // An answer with an unknown id or of the other kind is ignored. As the entry is erased on
    // first use, a repeated answer also ends here and does not write the file twice.
    if (it == pendingFiles_.end())
        return nullptr;
    // Copied out before the erase, which invalidates the iterator; the path is still needed for
    // the write and for the error message.
    const CString path = it->path;
    pendingFiles_.erase(it);
    CError* err = isBank ? CPresetFileCheck::writeBank(path, *bank) : CPresetFileCheck::writePreset(path, *preset);
    if (err == nullptr)
        return nullptr;
    return runFileError(isBank ? CPresetFileCheck::kBankSave : CPresetFileCheck::kPresetSave, path, err);
}

CError* CPresetManager::bankDataReceived(uint32_t requestId, const CAudioPresetBank& bank)
{
    return writeAnswer(requestId, /*isBank=*/true, nullptr, &bank);
}

// Saves by one of two routes. A preset outside the shared banks is requested from the client and
// written later by writeAnswer(), while a shared one is at hand in sharedBanks_ and is written
// before this returns.
CError* CPresetManager::onPerformPresetSave(CAttrMap& args)
{
    const CString path = chosenPath(args);
    if (path.isEmpty())
        return nullptr;
    const CFileCommandTarget target = targetOf(args);
    if (!target.isShared()) {
        // A negative index means that no preset was selected, so there is nothing to request.
        if (target.preset >= 0)
            requestForFile(path, /*isBank=*/false, target.bank == CFileCommandTarget::kFactoryBank, target.preset);
        return nullptr;
    }
    // The shared list may have changed while the dialog was open, so the stored target is looked
    // up again in the present list. A negative result means the bank or preset can't be found any
    // more, and nothing is written. The bank is dereferenced after its index has been checked.
    const int32_t bank = target.sharedBankNow(sharedBanks_.list());
    const int32_t item = bank >= 0 ? target.sharedPresetNow(*sharedBanks_.bank(bank)) : -1;
    if (item < 0)
        return nullptr;
    if (CError* err = CPresetFileCheck::writePreset(path, *sharedBanks_.bank(bank)->preset(item)))
        return runFileError(CPresetFileCheck::kPresetSave, path, err);
    return nullptr;
}

CError* CPresetManager::onPerformBankSave(CAttrMap& args)
{
    const CString path = chosenPath(args);
    if (path.isEmpty())
        return nullptr;
    const CFileCommandTarget target = targetOf(args);
    if (!target.isShared()) {
        // The whole bank is asked for, so no preset index applies. The file is written once
        // bankDataReceived() brings the data.
        requestForFile(path, /*isBank=*/true, target.bank == CFileCommandTarget::kFactoryBank, -1);
        return nullptr;
    }
    const int32_t bank = target.sharedBankNow(sharedBanks_.list());
    if (bank < 0)
        return nullptr;
    if (CError* err = CPresetFileCheck::writeBank(path, *sharedBanks_.bank(bank)))
        return runFileError(CPresetFileCheck::kBankSave, path, err);
    return nullptr;
}

// Queues the load and returns at once: the first function reads the file, the second hands the
// outcome to addLoadedBank(). A null return therefore means queued, and read errors show up later
// through that second function.
CError* CPresetManager::onPerformBankLoad(CAttrMap& args)
{
    const CString path = chosenPath(args);
    if (path.isEmpty())
        return nullptr;
    // Read and checked on the library's worker, behind the stores on their
    // way; added when it answers, after the shared bank selected when Load
    // was clicked, else first among them.
    auto loaded = std::make_shared<std::shared_ptr<CAudioPresetBank>>();
    // Taken as local copies for the reading function to capture, so that it does not touch the
    // manager's members while it runs on the worker.
    const CString registryId = registryId_;
    const CString compatId = getAttrString(CString("preset-id-compat"));
    const CFileCommandTarget target = targetOf(args);
    submitStore(
            kNoRound,
            [loaded, path, registryId, compatId]() -> CError* {
                // Filled in a local first and moved to the shared slot after a successful read, so
                // a failed read leaves the slot null and no half-read bank can reach the list.
                std::shared_ptr<CAudioPresetBank> bank(new CAudioPresetBank);
                if (CError* err = CPresetFileCheck::readBank(path, registryId, compatId, *bank))
                    return err;
                *loaded = std::move(bank);
                return nullptr;
            },
            [loaded, path, target](CPresetManager& manager, CError* err) {
                // The command that started the load has long returned, so there is no caller to
                // take an error from here; it is logged and released instead.
                CError::logAndRelease(manager.addLoadedBank(path, target, std::move(*loaded), err));
            },
            /*record=*/CString());
    return nullptr;
}

// Finishes a bank load on the manager. A non-null err means that loaded is null, so the error has
// to be dealt with before the bank is used.
CError* CPresetManager::addLoadedBank(const CString& path, const CFileCommandTarget& target,
                                      std::shared_ptr<CAudioPresetBank> loaded, CError* err)
{
    if (err != nullptr)
        return runFileError(CPresetFileCheck::kBankLoad, path, err);
    // While the record's banks are on their way, at the end of the record
    // as the worker finds it (where they are is not known here).
    const int32_t anchor = banksRead_ ? target.sharedBankNow(sharedBanks_.list()) : -1;
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::AddBank;
    // Three cases: the target bank is found, and the new one goes after it; the banks are read but
    // the target is not among them, and it goes first; the banks are not read yet, and it goes
    // last.
    edit.place = anchor >= 0 ? CBankListEdit::Place::After
                             : (banksRead_ ? CBankListEdit::Place::Start : CBankListEdit::Place::End);
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), anchor);
    edit.added = std::move(loaded);
    CBankListEdit::CResult added;
    if (!commitBankEdit(edit, added))
        return nullptr;
    // The bank list takes the new item first, then selects it.
    if (CError* updateErr = onPresetUpdate())
        return CError::add(updateErr, ZEL_HERE, getFullName());
    if (bankList_ == nullptr)
        return nullptr;
    // The list control shows the fixed banks ahead of the shared ones, so shared bank 0 is item
    // kFixedBankItems. The update above has to come first, or the item to select might not exist
    // yet.
    selectAndShow(bankList_, added.bank + kFixedBankItems);
    // Run a second time because the selection has moved to the new bank since the first update.
    if (CError* updateErr = onPresetUpdate())
        return CError::add(updateErr, ZEL_HERE, getFullName());
    return nullptr;
}

// Loads a preset file into the bank the target names. The file is read and its id checked before
// the target is looked at, so a bad file is reported even where the load would then change
// nothing.
CError* CPresetManager::onPerformPresetLoad(CAttrMap& args)
{
    const CString path = chosenPath(args);
    if (path.isEmpty())
        return nullptr;
    CAudioPreset loaded;
    if (CError* err = loaded.readResource(path))
        return runFileError(CPresetFileCheck::kPresetLoad, path, err);
    if (!adoptPresetId(loaded))
        return runFileError(CPresetFileCheck::kPresetLoad, path,
                            CError::classify(CError::add(nullptr, ZEL_HERE, path,
                                        "@zelstr_CPresetManager_onPerformPresetLoad_ForeignPreset The preset '%1' "
                                        "belongs to another product.",
                                        path),
                                             CError::Kind::WrongType));
    const CFileCommandTarget target = targetOf(args);
    // The factory bank takes no loaded presets, so the command ends here without a message.
    if (target.bank == CFileCommandTarget::kFactoryBank)
        return nullptr;
    if (target.bank == CFileCommandTarget::kSessionBank) {
        CParamInterfaceClient* client = link_.linkedClient();
        // A session load goes straight to the client and leaves the shared banks alone. An error
        // is shown if the client refuses the preset; with no client linked, nothing happens.
        if (client != nullptr && !client->activatePreset(link_.listenerId(), loaded, CParamInterfaceClient::kAllGroups))
            return runFileError(CPresetFileCheck::kPresetType, path,
                                CError::add(nullptr, ZEL_HERE, path,
                                            "@zelstr_CPresetManager_onPerformPresetLoad_Refused The preset '%1' "
                                            "was refused.",
                                            path));
        return nullptr;
    }
    const int32_t bank = target.sharedBankNow(sharedBanks_.list());
    if (bank < 0)
        return nullptr;
    const CAudioPresetBank& presets = *sharedBanks_.bank(bank);
    const int32_t selected = target.sharedPresetNow(presets);
    // After the preset selected when Load was clicked, else first.
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::AddPreset;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    // With 4 presets, a selected index of 3 places the new one after it, while -1, for a preset
    // that is gone or was not selected, places it at the start.
    const bool afterSelected = selected >= 0 && selected < presets.count();
    edit.place = afterSelected ? CBankListEdit::Place::After : CBankListEdit::Place::Start;
    edit.preset = CBankListEdit::presetRef(presets, selected);
    edit.name = loaded.name;
    // The edit holds a plain pointer to the local preset, so loaded must outlive the
    // commitBankEdit() call below.
    edit.values = &loaded;
    CBankListEdit::CResult added;
    // An edit can go through without changing the record; there is then no new preset to select
    // and no update to run.
    if (!commitBankEdit(edit, added) || !added.changed)
        return nullptr;
    // The list shows another bank now: the new preset is not selected.
    if (added.bank != selectedBankIndex())
        return onPresetUpdate();
    // An index within the edited bank, meaningful here because that bank is the one shown. It is
    // set before the update so that it is in place when the update runs.
    pendingSelection_ = added.preset;
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
