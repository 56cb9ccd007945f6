// The preset manager's preset editing: activating presets of every bank,
// adding, replacing, deleting and renaming shared presets, renaming session
// programs and setting the default preset. Snapshots of the current values
// and session or factory default presets are asked of the audio side; their
// answers are filed by the selection at answer time.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "Core/CAttrValue.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Windows/CWindowSharedData.h"

#include <algorithm>
#include <memory>

namespace zel {

namespace {

// Bank indexes below zero stand for the two fixed rows of the bank list. selectedBankIndex
// subtracts the fixed rows, so row 0 gives -2, row 1 gives -1 and row 2 gives shared bank 0.
constexpr int32_t kSessionBank = -2;
constexpr int32_t kFactoryBank = -1;
// The status line's answer to "Set as Default", before the preset's name.
constexpr char kDefaultSetStatus[] = "Default preset set to \"";

} // namespace

// The result can equal sharedBanks_.count(): while the banks are still being read, the list ends
// in a row that belongs to no bank. Callers therefore check the upper bound before they index.
// Without a bank list the index is 0 even if no shared bank exists yet.
int32_t CPresetManager::selectedBankIndex() const
{
    return bankList_ != nullptr ? selectedBankItem() - kFixedBankItems : 0;
}

// The group is read when a preset is activated or requested, so a later change in the selector
// does not alter a request already sent.
uint32_t CPresetManager::currentGroup()
{
    // A negative index (no selector, or one without a group) means all.
    return groupSelector_ != nullptr ? uint32_t(groupSelector_->getGroupIndex()) : CParamInterfaceClient::kAllGroups;
}

// The id in the passed request is a placeholder, replaced here by the next free one. Without a
// linked client nothing is filed, so no entry is left waiting for an answer that cannot come.
void CPresetManager::requestPreset(const CPendingPreset& request, bool fromFactory, uint32_t program, uint32_t group)
{
    CParamInterfaceClient* client = link_.linkedClient();
    if (client == nullptr)
        return;
    CPendingPreset filed = request;
    filed.requestId = nextRequestId_++;
    // Filed before the client is asked, so that an answer finds its entry however soon it arrives.
    pendingPresets_.push_back(filed);
    client->requestPreset(link_.listenerId(), filed.requestId, fromFactory, program, group);
}

// Answers are matched to requests by id alone, so they may arrive in an order other than the one
// they were asked in. A default preset goes straight to its record; the other kinds become an edit
// of a shared bank.
CError* CPresetManager::presetDataReceived(uint32_t requestId, const CAudioPreset& preset)
{
    const auto it = std::find_if(pendingPresets_.begin(), pendingPresets_.end(),
                                 [requestId](const CPendingPreset& r) { return r.requestId == requestId; });
    // An id that was not filed here belongs to the other user of these answers, writeAnswer.
    if (it == pendingPresets_.end())
        return writeAnswer(requestId, /*isBank=*/false, &preset, nullptr);
    // Copied, because the erase below destroys the entry and invalidates the iterator. Erasing
    // before the work means the same id cannot be filed twice.
    const CPendingPreset request = *it;
    pendingPresets_.erase(it);
    if (request.kind == PresetRequest::SetDefault) {
        storeDefaultPreset(preset);
        return nullptr;
    }
    return fileSnapshot(request, preset);
}

// Turns a snapshot into one edit of the requested bank. If the user asked for an insert in bank 1
// and has since selected bank 0, the preset is still added to bank 1, but without a position, and
// the selection in bank 0 is left alone. A replace that no longer has a valid selected row becomes
// an add, so the snapshot is kept.
CError* CPresetManager::fileSnapshot(const CPendingPreset& request, const CAudioPreset& snapshot)
{
    // The bank may have gone while the audio side answered: deleted here,
    // or the record reloaded without it from another instance.
    const int32_t bank = bankOfRequest(request);
    if (bank < 0)
        return snapshotDropped(request);
    const CAudioPresetBank& presets = *sharedBanks_.bank(bank);
    // The selection places the preset only while it is this bank's.
    const bool shown = selectedBankIndex() == bank;
    const int32_t selected = shown ? selectedPresetItem() : -1;
    // The selected row comes from the list as last refreshed, while the count is the bank's
    // present one, so the row can lie past the end.
    const bool atSelection = selected >= 0 && selected < presets.count();
    const bool replace = request.kind == PresetRequest::Replace && atSelection;
    CBankListEdit edit;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    // Only a pointer is held, so the edit must not outlive the caller's snapshot.
    edit.values = &snapshot;
    if (replace) {
        edit.kind = CBankListEdit::Kind::ReplacePreset;
        edit.preset = CBankListEdit::presetRef(presets, selected);
    } else {
        edit.kind = CBankListEdit::Kind::AddPreset;
        if (request.kind == PresetRequest::Insert && atSelection) {
            edit.place = CBankListEdit::Place::Before;
            edit.preset = CBankListEdit::presetRef(presets, selected);
        }
    }
    // A replaced preset keeps its name; a new one takes the snapshot's.
    CString shownName = displayName(replace ? presets.preset(selected)->name : snapshot.name);
    // The fallback name is for new presets only; a replaced one keeps its name even if that is
    // empty.
    if (shownName.isEmpty() && !replace)
        shownName = getAttrString(CString("defpresetname"));
    // Stored names carry the registry id in front: id "abc" and name "Lead" give "abc:Lead". The
    // cap applies to the joined text, prefix included.
    edit.name = capStoredText(CString::concat(CString::concat(registryId_, ":"), shownName));
    CBankListEdit::CResult filed;
    if (!commitBankEdit(edit, filed))
        return nullptr;
    // The edit went through but altered nothing, which is handled like a bank that has gone.
    if (!filed.changed)
        return snapshotDropped(request);
    // Both members are used up by the onPresetUpdate below, so they are set before it:
    // followPreset selects the pending row, then its name is opened for editing. With another bank
    // listed they would act on the wrong presets.
    if (shown && !replace) {
        pendingSelection_ = filed.preset;
        renameNewPreset_ = true;
    }
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// A dropped snapshot is logged and reported to the caller as success.
CError* CPresetManager::snapshotDropped(const CPendingPreset& request)
{
    CError::logAndRelease(CError::add(nullptr, ZEL_HERE, getFullName(),
                                      "@zelstr_CPresetManager_presetDataReceived_BankGone The preset snapshot "
                                      "for shared bank '%1' was dropped: the bank no longer exists.",
                                      request.bankName));
    return nullptr;
}

// The index is tried first and counts only if the name still agrees, so of two banks with the same
// name the requested one wins. If "Pads" was bank 2 and has moved to 1, the search by name finds
// it there. A negative index is not searched for at all, so a deleted bank's snapshot does not
// land in a namesake.
int32_t CPresetManager::bankOfRequest(const CPendingPreset& request) const
{
    if (request.bank < 0)
        return -1;
    const auto named = [&](int32_t i) { return sharedBanks_.bank(i)->name == request.bankName; };
    if (request.bank < sharedBanks_.count() && named(request.bank))
        return request.bank;
    for (int32_t i = 0; i < sharedBanks_.count(); ++i)
        if (named(i))
            return i;
    return -1;
}

// Keeps waiting requests on their banks when one is inserted or removed. With requests for banks
// 1, 2 and 3, removing bank 2 (delta -1) leaves 1, -1 and 2; inserting at 2 (delta 1) gives 1, 3
// and 4. Negative entries stay as they are, since they name a fixed bank or one already deleted.
void CPresetManager::movePendingBanks(int32_t bank, int32_t delta)
{
    for (CPendingPreset& request : pendingPresets_) {
        if (request.bank < 0 || request.bank < bank)
            continue;
        if (request.bank == bank && delta < 0)
            request.bank = -1;
        else
            request.bank += delta;
    }
}

void CPresetManager::storeDefaultPreset(const CAudioPreset& preset)
{
    CAppData* store = sharedStore();
    if (store == nullptr)
        return;
    CWriteSeqBuffer out;
    if (CError* err = preset.write(out)) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
        return;
    }
    // The preset is serialized now and the store step shares ownership of the bytes, because that
    // step can run after this method has returned and the caller's preset is gone.
    auto written = std::make_shared<CBuffer>();
    out.detachData(*written);
    // The whole record is the user's one change, stored behind; one that
    // cannot be stored is shown, and a stored one is answered where the
    // hints show.
    const void* sender = this;
    // Neither step reaches the manager through a captured this: the store step carries its address
    // only as the sender, and the answer step is handed the manager as an argument.
    submitStore(
            kNoRound,
            [store, written, sender]() -> CError* {
                const auto replace = [&written](CBuffer& content, bool& changed) -> CError* {
                    content = *written;
                    changed = true;
                    return nullptr;
                };
                return store->updateData(CString(CPluginControl::kDefaultPresetRecord), CAppData::kTypePreset,
                                         sender, replace);
            },
            [name = displayName(preset.name)](CPresetManager& manager, CError* err) {
                if (err != nullptr) {
                    manager.tellStoreError(err);
                    return;
                }
                const CString text = CString::concat(CString::concat(kDefaultSetStatus, name), "\".");
                CError::logAndRelease(CWindowSharedData::showStatus(manager, text));
            },
            CString(CPluginControl::kDefaultPresetRecord));
}

// The bank index picks the route: session and factory presets are activated by row number, while a
// shared preset is passed to the client itself, together with the current group.
CError* CPresetManager::onPresetActivate()
{
    CParamInterfaceClient* client = link_.linkedClient();
    const int32_t item = selectedPresetItem();
    if (client == nullptr || item < 0)
        return nullptr;
    const int32_t bank = selectedBankIndex();
    if (bank == kSessionBank) {
        client->setCurrentProgram(link_.listenerId(), uint32_t(item));
    } else if (bank == kFactoryBank) {
        client->activateFactoryPreset(link_.listenerId(), uint32_t(item));
    } else if (bank < sharedBanks_.count() && item < sharedBanks_.bank(bank)->count()) {
        if (!client->activatePreset(link_.listenerId(), *sharedBanks_.bank(bank)->preset(item), currentGroup()))
            CError::logAndRelease(CError::add(nullptr, ZEL_HERE, getFullName(),
                                              "@zelstr_CPresetManager_onPresetActivate_Refused The preset '%1' "
                                              "was refused.",
                                              sharedBanks_.bank(bank)->preset(item)->name));
    }
    return nullptr;
}

CError* CPresetManager::onPresetAdd(CAttrMap& args)
{
    requestSnapshot(args.readBool("is-insert") ? PresetRequest::Insert : PresetRequest::Append);
    return nullptr;
}

CError* CPresetManager::onPresetReplace()
{
    requestSnapshot(PresetRequest::Replace);
    return nullptr;
}

void CPresetManager::requestSnapshot(PresetRequest kind)
{
    // New presets are named with the registry id, so none is requested without one. Negative
    // indexes are the session and factory banks, which take no snapshots.
    if (!link_.isListening() || registryId_.isEmpty() || selectedBankIndex() < 0)
        return;
    // Only without a bank list can there be no shared bank to list.
    if (sharedBanks_.count() == 0) {
        CBankListEdit edit;
        edit.kind = CBankListEdit::Kind::EnsureBank;
        edit.name = capStoredText(getAttrString(CString("defbankname")));
        CBankListEdit::CResult made;
        if (!commitBankEdit(edit, made))
            return;
    }
    // Read after the edit above: without a bank list the index is 0, the place a newly made first
    // bank fills.
    const int32_t bank = selectedBankIndex();
    if (bank >= sharedBanks_.count())
        return;
    // The bank's name travels with its index so that bankOfRequest can find the bank again if it
    // has moved by the time the answer comes.
    requestPreset({0, kind, bank, sharedBanks_.bank(bank)->name}, /*fromFactory=*/false, CParamInterfaceClient::kCurrentProgram, currentGroup());
}

CError* CPresetManager::onPresetCanRename()
{
    // Factory names cannot be edited. Session programs can, and onPresetRename passes their new
    // names to the client.
    if (bankList_ != nullptr && selectedBankItem() == kFactoryItem)
        return nullptr;
    const int32_t item = selectedPresetItem();
    if (item < 0)
        return nullptr;
    if (CError* err = presetList_->startParagraphEdit(item, /*checkRename=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPresetManager::onPresetDelete()
{
    const int32_t bank = selectedBankIndex();
    const int32_t item = selectedPresetItem();
    if (bank < 0 || bank >= sharedBanks_.count() || item < 0 || item >= sharedBanks_.bank(bank)->count())
        return nullptr;
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::DeletePreset;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    edit.preset = CBankListEdit::presetRef(*sharedBanks_.bank(bank), item);
    CBankListEdit::CResult deleted;
    commitBankEdit(edit, deleted);
    // The refresh clamps the selection; its event tells the list's
    // followers (and refreshes once more through "preset-update").
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    // Raised after the refresh, so that followers read a selection that fits the shortened list.
    if (CError* err = presetList_->raiseEvent(CString(CTextView::kSelectedParagraphChangedEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The edited text is already in the list's paragraph and is read from there; the arguments give
// only the row. An empty list still holds one paragraph, hence the separate test for an empty
// source.
CError* CPresetManager::onPresetRename(CAttrMap& args)
{
    const int32_t item = args.readInt("paragraph-index", -1);
    const CTextWrapper* wrapper = presetList_ != nullptr ? presetList_->getWrapper() : nullptr;
    if (item < 0 || wrapper == nullptr || presetList_->isSourceEmpty() || item >= wrapper->getParagraphCount())
        return nullptr;
    const CString text = capStoredText(wrapper->getParagraph(item).text);
    if (!isVisibleName(text))
        return refuseRename(presetList_);
    const int32_t bank = selectedBankIndex();
    if (bank == kSessionBank) {
        CParamInterfaceClient* client = link_.linkedClient();
        if (client != nullptr)
            client->renamePreset(link_.listenerId(), uint32_t(item), text);
        return nullptr;
    }
    // The factory bank, index -1, ends here as well, so a rename never reaches it.
    if (bank < 0 || bank >= sharedBanks_.count() || item >= sharedBanks_.bank(bank)->count())
        return nullptr;
    // The name keeps its registry id.
    const CString& name = sharedBanks_.bank(bank)->preset(item)->name;
    // The name refers into the bank, so it is used up before commitBankEdit, which may change that
    // bank.
    const int32_t colon = name.findChar(':');
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::RenamePreset;
    edit.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    edit.preset = CBankListEdit::presetRef(*sharedBanks_.bank(bank), item);
    // With "abc:Lead" and the typed text "Pad", the colon is at 3, the first four characters are
    // kept and the result is "abc:Pad". A name without a colon is replaced whole. The joined text
    // is capped again because the prefix lengthens it.
    edit.name = colon < 0 ? text : capStoredText(CString::concat(name.substring(0, colon + 1), text));
    CBankListEdit::CResult renamed;
    if (!commitBankEdit(edit, renamed))
        return nullptr;
    // The remembered row gets its new key before the refresh; otherwise followPreset could take
    // the renamed preset for a deleted one and move the selection. If the edit landed on another
    // place, the remembered row is not this preset's and is left alone.
    if (renamed.bank == bank && renamed.preset == item)
        renamedRow(/*isBank=*/false, item);
    // The list shows the presets the record holds now.
    if (CError* err = onPresetUpdate())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// A shared preset is at hand and is stored at once. For session and factory presets the values are
// asked of the audio side, and presetDataReceived stores them when they arrive.
CError* CPresetManager::onPresetSetDefault()
{
    const int32_t item = selectedPresetItem();
    if (item < 0)
        return nullptr;
    const int32_t bank = selectedBankIndex();
    if (bank < 0) {
        // The bank name stays empty because a SetDefault answer is stored without looking up a
        // bank. With factory row 4 selected, this asks for factory program 4 in all groups.
        requestPreset({0, PresetRequest::SetDefault, bank, CString()}, bank == kFactoryBank, uint32_t(item),
                      CParamInterfaceClient::kAllGroups);
        return nullptr;
    }
    if (bank < sharedBanks_.count() && item < sharedBanks_.bank(bank)->count())
        storeDefaultPreset(*sharedBanks_.bank(bank)->preset(item));
    return nullptr;
}

} // namespace zel
