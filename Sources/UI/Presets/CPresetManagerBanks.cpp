// The preset manager's shared banks: the "alst" record under "store-name",
// which other processes on the settings folder may change too.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "Platform/CMainLoop.h"
#include "UI/Presets/CBankRecordCheck.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetKeys.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zel {

CError* CPresetManager::loadSharedBanks(bool reload)
{
    // The list reader takes all banks or none: a record whose banks cannot
    // be read leaves the ones shown, and the record is kept aside before the
    // next change replaces it (CBankListEdit).
    CSharedBankRecord::CReadyOptions options;
    options.reload = reload;
    options.first = CSharedBankRecord::FirstRead::HereWhenShort;
    CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
    CError* err = CSharedBankRecord::readReady(sharedStore(), link_.sharedRecord(), sharedBanks_, result, options);
    // A long record not decoded yet: decoded on the library's worker, whose
    // "shared-banks-update" reads it again; the banks shown stay meanwhile.
    if (result == CSharedBankRecord::Result::Pending) {
        readPending_ = true;
        return nullptr;
    }
    // The read the worker made for this one: what waited for it follows.
    const bool arrived = std::exchange(readPending_, false);
    banksRead_ = true;
    if (result == CSharedBankRecord::Result::Missing) {
        // Read again after a refused change: a record this process cannot
        // read and never held (a file its user may not read) holds no banks
        // as far as is known, and the banks shown go with the refused change.
        if (storeFailed_ && sharedBanks_.count() > 0)
            sharedBanks_.share(nullptr);
        else if (!arrived)
            return nullptr;
    }
    ++bankChanges_;
    if (err != nullptr && !arrived)
        return CError::add(err, ZEL_HERE, getFullName());
    CError* shown = onPresetUpdate();
    if (arrived) {
        if (shown == nullptr)
            shown = chooseHeldSelection();
        if (storeFailed_)
            chooseAgain();
        storeFailed_ = false;
    }
    if (err != nullptr) {
        CError::logAndRelease(shown);
        return CError::add(err, ZEL_HERE, getFullName());
    }
    if (shown != nullptr)
        return CError::add(shown, ZEL_HERE, getFullName());
    return nullptr;
}

void CPresetManager::storeSharedBanks()
{
    if (link_.sharedRecord().isEmpty() || sharedStore() == nullptr)
        return;
    CBankListEdit edit;
    edit.kind = CBankListEdit::Kind::ReplaceAll;
    edit.all = &sharedBanks_.list();
    CBankListEdit::CResult result;
    commitBankEdit(edit, result);
}

namespace {

// A bank change as its store's job holds it: the edit with its own copies
// of what it names, since the editor's may change or go meanwhile (an added
// bank is shared, never changed).
struct COwnedEdit {
    explicit COwnedEdit(const CBankListEdit& from) : edit(from)
    {
        // All banks into a list of its own, sharing them.
        if (from.all != nullptr) {
            all.shareBanks(*from.all);
            edit.all = &all;
        }
        if (from.values != nullptr) {
            values = std::make_unique<CAudioPreset>(*from.values);
            edit.values = values.get();
        }
    }
    CBankListEdit edit;
    CAudioPresetBankList all;
    std::unique_ptr<CAudioPreset> values;
};

} // namespace

// The bank changes of one store: the manager adds them until the store's
// worker takes them, once it holds the record's lock, so that the changes
// made while it waited for another writer go into its update.
class CPresetManager::CEditBatch {
public:
    // Main thread: false once the worker took the changes.
    bool add(std::shared_ptr<const CBankListEdit> change)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (taken_)
            return false;
        changes_.push_back(std::move(change));
        return true;
    }
    // The worker: every change added so far, and none later.
    CBankListEdit::CEdits take()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        taken_ = true;
        return std::move(changes_);
    }

private:
    std::mutex mutex_;
    CBankListEdit::CEdits changes_;
    bool taken_ = false;
};

class CPresetManager::CStoreJob : public CLibraryStoreQueue::CJob {
public:
    CStoreJob(std::shared_ptr<CStoreLine> line, uint32_t round, StoreWork work, StoreAnswer answer,
              CAppData* store, CString recordPath)
        : line_(std::move(line)), round_(round), work_(std::move(work)), answer_(std::move(answer)), store_(store),
          recordPath_(std::move(recordPath))
    {
    }
    CError* store() override
    {
        // Made on top of a change that was not stored: dropped with it.
        if (round_ != kNoRound && line_->failedRound.load(std::memory_order_acquire) == round_)
            return nullptr;
        CError* err = work_();
        if (err != nullptr && round_ != kNoRound)
            line_->failedRound.store(round_, std::memory_order_release);
        return err;
    }
    void done(CError* err) override
    {
        CPresetManager* owner = line_->owner;
        if (owner != nullptr) {
            owner->storeAnswered(round_, err, answer_);
            return;
        }
        if (err == nullptr)
            return;
        err = CError::add(err, ZEL_HERE, CString(),
                          "@zelstr_CPresetManager_store_NotStored A library change was not stored.");
        // The manager went meanwhile: the refusal is listed for the next
        // window of the editor (or the next editor) to say.
        if (store_ == nullptr) {
            CError::logAndRelease(err);
            return;
        }
        store_->listRefused(recordPath_, err);
    }

private:
    std::shared_ptr<CStoreLine> line_;
    uint32_t round_;
    StoreWork work_;
    StoreAnswer answer_;
    CAppData* store_;
    CString recordPath_;
};

void CPresetManager::submitStore(uint32_t round, StoreWork work, StoreAnswer answer, const CString& record)
{
    ++storesPending_;
    CAppData* store = record.isEmpty() ? nullptr : sharedStore();
    CString path;
    if (store != nullptr)
        path = CString::concat(store->getPrimaryFolder(), record);
    CLibraryStoreQueue::submit(
            std::make_unique<CStoreJob>(storeLine_, round, std::move(work), std::move(answer), store, path));
}

void CPresetManager::storeAnswered(uint32_t round, CError* err, const StoreAnswer& answer)
{
    --storesPending_;
    // The changes made after this answer are a new round, stored whatever
    // became of this one.
    if (err != nullptr && round == storeRound_)
        ++storeRound_;
    answer(*this, err);
    if (storesPending_ == 0 && reloadWanted_) {
        // A refusal's error window opens in this tick, and the lists show
        // the record from a later one: the window's first frame and the
        // listing of a long bank are not one block of the host's GUI thread.
        if (storeFailed_ && renderTicks_) {
            afterRefusal_ = AfterRefusal::ErrorShowing;
            return;
        }
        showRecordAgain(/*reload=*/true);
    }
}

void CPresetManager::showRecordAgain(bool reload)
{
    afterRefusal_ = AfterRefusal::Shown;
    reloadWanted_ = false;
    // The record's refresh follows the bank chosen before the changes
    // that were not stored, not one they made or their neighbour: a
    // long bank is listed (and keyed) once, not twice.
    if (storeFailed_ && bankList_ != nullptr && bankList_->getWrapper() != nullptr)
        if (const int32_t item = chosenBankItemNow(); item >= 0)
            bankList_->getWrapper()->setSelectedParagraph(item);
    if (CError* loadErr = loadSharedBanks(reload))
        CError::logAndRelease(CError::add(loadErr, ZEL_HERE, getFullName()));
    // Read on the library's worker: chosen again once the banks arrive.
    if (readPending_)
        return;
    if (storeFailed_)
        chooseAgain();
    storeFailed_ = false;
}

void CPresetManager::showPostedRecord()
{
    if (afterRefusal_ != AfterRefusal::RecordPosted)
        return;
    afterRefusal_ = AfterRefusal::Shown;
    // The record as the store holds it: the files are read again, when they
    // changed, on the library's worker (the record check), not here.
    if (storesPending_ == 0 && reloadWanted_)
        showRecordAgain(/*reload=*/false);
}

int32_t CPresetManager::chosenBankItemNow() const
{
    if (bankList_ == nullptr || chosenBankItem_ < 0)
        return -1;
    const int32_t bank = CBankListEdit::findBank(sharedBanks_.list(), chosenBank_);
    return bank >= 0 ? bank + kFixedBankItems : (chosenBankItem_ < kFixedBankItems ? chosenBankItem_ : -1);
}

void CPresetManager::chooseAgain()
{
    // The bank and preset chosen before the changes that were not stored.
    const int32_t bank = CBankListEdit::findBank(sharedBanks_.list(), chosenBank_);
    if (bankList_ != nullptr) {
        const int32_t item = chosenBankItemNow();
        // A refresh that listed this bank already is not made again.
        if (item >= 0) {
            const bool listed = item == selectedBankItem() && item == listedBankRow_;
            selectAndShow(bankList_, item);
            if (!listed)
                CError::logAndRelease(onPresetUpdate());
        }
    }
    const int32_t shown = bankList_ != nullptr ? bank : 0;
    if (presetList_ == nullptr || shown < 0 || shown >= sharedBanks_.count())
        return;
    const int32_t preset = CBankListEdit::findPreset(*sharedBanks_.bank(shown), chosenPreset_);
    if (preset >= 0) {
        const bool selected = presetList_->getWrapper() != nullptr &&
                              presetList_->getWrapper()->selectedParagraph == preset;
        selectAndShow(presetList_, preset);
        if (!selected)
            CError::logAndRelease(onPresetUpdate());
    }
}

void CPresetManager::bankStoreFailed(CError* err)
{
    // Nothing was stored: the user hears why, and the lists show what the
    // record holds once no store of this manager is on its way.
    tellStoreError(err);
    reloadWanted_ = true;
    storeFailed_ = true;
}

void CPresetManager::tellStoreError(CError* err)
{
    err = CError::add(err, ZEL_HERE, getFullName());
    // One refusal is said until the lists show the record again: a change
    // made meanwhile (the name typed into a refused bank) is refused with it.
    if (heldStoreError_ != nullptr || afterRefusal_ != AfterRefusal::Shown)
        CError::logAndRelease(err);
    else
        heldStoreError_ = err;
    showHeldStoreError();
}

void CPresetManager::showHeldStoreError()
{
    if (heldStoreError_ == nullptr || CWindowSharedData::editBoxHoldsKeys())
        return;
    // A list's name box about to open (with its window's next layout) takes
    // the keys then: a store's answer may come first.
    for (const CTextView* list : {bankList_, presetList_}) {
        const CWindowRenderer* window = list != nullptr ? list->getWindow() : nullptr;
        if (list != nullptr && list->isEditBoxPending() && window != nullptr && window->isOpen())
            return;
    }
    // An error window of this manager open already says it: a second would
    // replace it under the user's keys.
    if (isErrorWindowOpen()) {
        CError::logAndRelease(std::exchange(heldStoreError_, nullptr));
        return;
    }
    CError::logAndRelease(
        CPresetFileCheck::showStoreError(*this, kStoreErrorCommand, std::exchange(heldStoreError_, nullptr)));
}

bool CPresetManager::isErrorWindowOpen()
{
    CView* opener = findOriginalOpener();
    const CString* name = opener != nullptr ? opener->getPopupWindows().lookup(CString(CWinErrorMessage::kTag)) : nullptr;
    const auto* window = name != nullptr ? dynamic_cast<const CWindowRenderer*>(findObject(*name)) : nullptr;
    return window != nullptr && window->isOpen() && !window->isClosing();
}

void CPresetManager::bankStoreAnswered(CPresetManager& manager, CError* err)
{
    if (err != nullptr)
        manager.bankStoreFailed(err);
}

bool CPresetManager::commitBankEdit(const CBankListEdit& edit, CBankListEdit::CResult& result, StoreTime when)
{
    // The record's banks not read yet (a long library on the worker's way):
    // the banks shown are none of the record's, and a change made on them
    // (all banks replaced, above all) would start from banks the user never
    // saw. Refused, but for a bank added at the end of the record as the
    // worker finds it; the buttons that make the others are off meanwhile.
    if (!banksRead_ && !takenBeforeRead(edit)) {
        CError::logAndRelease(CError::add(nullptr, ZEL_HERE, getFullName(),
                                          "@zelstr_CPresetManager_commitBankEdit_NotRead The preset library is "
                                          "still being read: the change was not made."));
        return false;
    }
    CAppData* store = sharedStore();
    const CString& name = link_.sharedRecord();
    if (name.isEmpty() || store == nullptr) {
        result = edit.apply(sharedBanks_.edit());
        ++bankChanges_;
        return true;
    }
    if (heldAdd_ != nullptr) {
        // The name typed into the bank added goes with it, in one change.
        if (edit.kind == CBankListEdit::Kind::RenameBank &&
            CBankListEdit::findBank(sharedBanks_.list(), edit.bank) == heldBank_) {
            heldAdd_->name = edit.name;
            result = edit.apply(sharedBanks_.edit());
            ++bankChanges_;
            storeHeldAdd();
            return true;
        }
        // Stored in the order made.
        storeHeldAdd();
    }
    // What the user chose before the first change on its way, so that a
    // failure can show it again.
    if (storesPending_ == 0 && !reloadWanted_) {
        const int32_t bank = selectedSharedBank();
        chosenBankItem_ = bankList_ != nullptr ? selectedBankItem() : -1;
        chosenBank_ = CBankListEdit::bankRef(sharedBanks_.list(), bank);
        const int32_t shown = bankList_ != nullptr ? bank : 0;
        chosenPreset_ = shown >= 0 && shown < sharedBanks_.count()
                                ? CBankListEdit::presetRef(*sharedBanks_.bank(shown), selectedPresetItem())
                                : CBankListEdit::CItemRef();
    }
    // The store's own copies first: the edit may name the banks shown.
    auto owned = std::make_shared<COwnedEdit>(edit);
    // Shown at once; a preset edit keys the one preset it touches.
    const CPresetKeys::CShared keysBefore = CPresetKeys::beforeEdit(sharedBanks_.list(), owned->edit);
    result = owned->edit.apply(sharedBanks_.edit());
    CPresetKeys::afterEdit(keysBefore, sharedBanks_.list(), owned->edit.kind, result);
    ++bankChanges_;
    if (!result.changed)
        return true;
    if (when == StoreTime::WithItsName && edit.kind == CBankListEdit::Kind::AddBank && edit.added == nullptr) {
        // On its way already for the lists: they wait for it.
        ++storesPending_;
        heldAdd_ = std::shared_ptr<CBankListEdit>(owned, &owned->edit);
        heldRound_ = storeRound_;
        heldBank_ = result.bank;
        return true;
    }
    storeBankChange(std::shared_ptr<const CBankListEdit>(owned, &owned->edit), storeRound_);
    return true;
}

void CPresetManager::storeBankChange(std::shared_ptr<const CBankListEdit> change, uint32_t round)
{
    if (openBatch_ != nullptr && openBatchRound_ == round && openBatch_->add(change))
        return;
    openBatch_ = std::make_shared<CEditBatch>();
    openBatch_->add(std::move(change));
    openBatchRound_ = round;
    // Stored behind, on the record as the folder holds it then.
    CAppData* store = sharedStore();
    const CString& name = link_.sharedRecord();
    const void* sender = this;
    StoreWork work = [batch = openBatch_, store, name, sender]() -> CError* {
        CSharedBankList::CShared after;
        CBankListEdit::CEdits taken;
        CError* err = CBankListEdit::commitTaken(
                store, name, sender, [&batch] { return batch->take(); }, after, taken);
        // Keyed here, before the manager shows them.
        if (err == nullptr && after != nullptr)
            CPresetKeys::keyBanks(*after);
        return err;
    };
    submitStore(round, std::move(work), bankStoreAnswered, name);
}

void CPresetManager::storeHeldAdd()
{
    if (heldAdd_ == nullptr)
        return;
    std::shared_ptr<const CBankListEdit> change = std::move(heldAdd_);
    heldAdd_.reset();
    heldBank_ = -1;
    // Counted while held; its store counts it again if it goes on its own.
    --storesPending_;
    storeBankChange(std::move(change), heldRound_);
}

CError* CPresetManager::onBankEditEnded()
{
    if (heldAdd_ == nullptr)
        return nullptr;
    // The rename an edit ends with comes after the box closed, in the same
    // event; the box that opens closes one first, and is open by then.
    CMainLoop::instance().postToNextWakeUp([line = storeLine_] {
        CPresetManager* owner = line->owner;
        if (owner != nullptr && owner->heldAdd_ != nullptr &&
            (owner->bankList_ == nullptr || !owner->bankList_->isEditing()))
            owner->storeHeldAdd();
    });
    return nullptr;
}

CError* CPresetManager::onSharedBanksUpdate()
{
    // The banks shown hold changes not stored yet: the record is shown once
    // the last of them has answered (after a refusal, by the tick due to
    // show it).
    if (storesPending_ > 0 || afterRefusal_ != AfterRefusal::Shown) {
        reloadWanted_ = true;
        return nullptr;
    }
    // The refresh keeps the selection on the same bank and preset, wherever
    // the change put them (CPresetManagerSelection.cpp).
    if (CError* err = loadSharedBanks(/*reload=*/false))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    return nullptr;
}

CError* CPresetManager::onRecordCheck()
{
    // A bank added to be named whose edit ended without a new name.
    if (heldAdd_ != nullptr && (bankList_ == nullptr || !bankList_->isEditing()))
        storeHeldAdd();
    showHeldStoreError();
    renderTicks_ = true;
    // After a refusal: the tick that draws the error window first (once it
    // is said: not while a name is typed), then the one that shows the
    // record again (unless a store went on its way meanwhile: its answer
    // shows it).
    const bool errorSaid = heldStoreError_ == nullptr;
    if (errorSaid && afterRefusal_ == AfterRefusal::ErrorShowing) {
        afterRefusal_ = AfterRefusal::RecordDue;
    } else if (errorSaid && afterRefusal_ == AfterRefusal::RecordDue) {
        // Listing a long bank again and drawing the lists are not one block
        // of the host's GUI thread either: the listing wakes it on its own.
        afterRefusal_ = AfterRefusal::RecordPosted;
        CMainLoop::instance().postToNextWakeUp([line = storeLine_] {
            if (line->owner != nullptr)
                line->owner->showPostedRecord();
        });
    }
    // A change found is told to every reader of the record in this process,
    // this manager among them ("shared-banks-update").
    // A stat here; the read and decoding on the library's worker.
    CBankRecordCheck::check(sharedStore(), link_.sharedRecord());
    return nullptr;
}

} // namespace zel
