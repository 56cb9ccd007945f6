// The preset manager's shared banks: the "alst" record under "store-name",
// which other processes on the settings folder may change too.
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Text/CTextView.h"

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
        return true;
    }
    auto* after = new CAudioPresetBankList;
    CSharedBankList::CShared held(after);
    if (CError* err = edit.commit(store, name, this, *after, result)) {
        result = {};
        // Nothing was stored: the user hears why, and the lists show what
        // the record holds.
        CError::logAndRelease(runFileError(kStoreErrorCommand, CError::add(err, ZEL_HERE, getFullName())));
        CError::logAndRelease(loadSharedBanks(/*reload=*/true));
        return false;
    }
    sharedBanks_.share(std::move(held));
    return true;
}

CPresetManager::CSelectedItems CPresetManager::selectedItems() const
{
    CSelectedItems items;
    const int32_t bank = bankList_ != nullptr ? selectedSharedBank() : 0;
    if (bank < 0 || bank >= sharedBanks_.count())
        return items;
    items.bank = CBankListEdit::bankRef(sharedBanks_.list(), bank);
    items.preset = CBankListEdit::presetRef(*sharedBanks_.bank(bank), selectedPresetItem());
    return items;
}

CError* CPresetManager::reselect(const CSelectedItems& items)
{
    const int32_t bank = CBankListEdit::findBank(sharedBanks_.list(), items.bank);
    if (bank < 0)
        return nullptr;
    if (bankList_ != nullptr && selectedBankItem() != bank + kFixedBankItems) {
        selectAndShow(bankList_, bank + kFixedBankItems);
        if (CError* err = onPresetUpdate())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    const int32_t preset = CBankListEdit::findPreset(*sharedBanks_.bank(bank), items.preset);
    if (preset >= 0 && preset != selectedPresetItem()) {
        selectAndShow(presetList_, preset);
        if (CError* err = onPresetUpdate())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CPresetManager::onSharedBanksUpdate()
{
    // The same bank and preset stay selected wherever the change put them.
    const CSelectedItems selected = selectedItems();
    if (CError* err = loadSharedBanks(/*reload=*/false))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    if (CError* err = reselect(selected))
        return CError::add(err, ZEL_HERE, getFullName());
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
