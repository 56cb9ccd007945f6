// The preset manager's shared banks: the "alst" record under "store-name".
#include "UI/Presets/CPresetManager.h"

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CSharedBankRecord.h"

namespace zel {

CError* CPresetManager::loadSharedBanks(bool reload)
{
    // The list reader takes all banks or none: a record whose banks cannot
    // be read leaves the ones shown, and the record is kept aside before the
    // next write replaces it.
    CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
    CError* err = CSharedBankRecord::read(sharedStore(), link_.sharedRecord(), reload, sharedBanks_, result);
    if (result == CSharedBankRecord::Result::Missing)
        return nullptr;
    recordDamaged_ = result == CSharedBankRecord::Result::Damaged;
    ++bankChanges_;
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* updateErr = onPresetUpdate())
        return CError::add(updateErr, ZEL_HERE, getFullName());
    return nullptr;
}

void CPresetManager::storeSharedBanks()
{
    // Every change of the banks here is stored at once.
    ++bankChanges_;
    CAppData* store = sharedStore();
    const CString& name = link_.sharedRecord();
    if (name.isEmpty() || store == nullptr)
        return;
    if (recordDamaged_) {
        CBuffer damaged;
        store->readData(name, damaged, CAppData::kTypePresetList, /*reload=*/false);
        if (!damaged.isEmpty()) {
            const CString aside = CString::concat(name, kDamagedSuffix);
            CError::logAndRelease(CError::add(
                nullptr, ZEL_HERE, getFullName(),
                "@zelstr_CPresetManager_storeSharedBanks_KeptAside Unreadable shared banks '%1' kept as '%2'.",
                name, aside));
            store->writeData(aside, damaged, this, CAppData::kTypePresetList);
        }
        recordDamaged_ = false;
    }
    CWriteSeqBuffer out;
    if (CError* err = sharedBanks_.list().write(out))
        CError::logAndRelease(CError::add(err, ZEL_HERE, getFullName()));
    CBuffer content;
    out.detachData(content);
    store->writeData(name, content, this, CAppData::kTypePresetList);
}

} // namespace zel
