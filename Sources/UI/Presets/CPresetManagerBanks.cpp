// The preset manager's shared banks: the "alst" record under "store-name",
// which other processes on the settings folder may change too.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "UI/Presets/CSharedBankRecord.h"

namespace zel {

CError* CPresetManager::loadSharedBanks(bool reload)
{
    // The list reader takes all banks or none: a record whose banks cannot
    // be read leaves the ones shown, and the record is kept aside before the
    // next change replaces it (CBankListEdit).
    CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
    CError* err = CSharedBankRecord::read(sharedStore(), link_.sharedRecord(), reload, sharedBanks_, result);
    if (result == CSharedBankRecord::Result::Missing)
        return nullptr;
    ++bankChanges_;
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* updateErr = onPresetUpdate())
        return CError::add(updateErr, ZEL_HERE, getFullName());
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

bool CPresetManager::commitBankEdit(const CBankListEdit& edit, CBankListEdit::CResult& result)
{
    CAppData* store = sharedStore();
    const CString& name = link_.sharedRecord();
    if (name.isEmpty() || store == nullptr) {
        result = edit.apply(sharedBanks_.edit());
        ++bankChanges_;
        return true;
    }
    auto* after = new CAudioPresetBankList;
    CSharedBankList::CShared held(after);
    if (CError* err = edit.commit(store, name, this, *after, result)) {
        result = {};
        // Nothing was stored: the user hears why, and the lists show what
        // the record holds.
        CError::logAndRelease(
            CPresetFileCheck::showStoreError(*this, kStoreErrorCommand, CError::add(err, ZEL_HERE, getFullName())));
        CError::logAndRelease(loadSharedBanks(/*reload=*/true));
        return false;
    }
    sharedBanks_.share(std::move(held));
    ++bankChanges_;
    return true;
}

CError* CPresetManager::onSharedBanksUpdate()
{
    // The refresh keeps the selection on the same bank and preset, wherever
    // the change put them (CPresetManagerSelection.cpp).
    if (CError* err = loadSharedBanks(/*reload=*/false))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    return nullptr;
}

CError* CPresetManager::onRecordCheck()
{
    // A change found is told to every reader of the record in this process,
    // this manager among them ("shared-banks-update").
    CAppData* store = sharedStore();
    if (store != nullptr && !link_.sharedRecord().isEmpty())
        store->reloadIfChanged(link_.sharedRecord(), CAppData::kTypePresetList);
    return nullptr;
}

} // namespace zel
