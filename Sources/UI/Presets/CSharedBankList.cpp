#include "UI/Presets/CSharedBankList.h"

#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include <utility>

namespace zel {

namespace {

// A deep copy of every bank (names and presets).
void copyBanks(const CAudioPresetBankList& from, CAudioPresetBankList& to)
{
    CAudioPresetBankList copy;
    for (int32_t b = 0; b < from.count(); ++b) {
        const CAudioPresetBank& source = *from.bank(b);
        CAudioPresetBank* bank = copy.addBank();
        bank->name = source.name;
        bank->copyPresets(source);
    }
    to.swap(copy);
}

} // namespace

const CAudioPresetBankList& CSharedBankList::list() const
{
    // Never destroyed: holders may read it while statics go at exit. In the
    // module's own storage, not the pool: an empty list holds no block, so
    // the pool's release at the teardown leaves it whole.
    static const CNeverDestroyed<CAudioPresetBankList> empty;
    return shared_ != nullptr ? *shared_ : empty.get();
}

CSharedBankList::~CSharedBankList()
{
    CLibraryStoreQueue::releaseBehind(std::move(shared_));
}

CAudioPresetBankList& CSharedBankList::edit()
{
    if (own_ == nullptr) {
        auto* copy = new CAudioPresetBankList;
        copyBanks(list(), *copy);
        share(CShared(copy));
        own_ = copy;
    }
    return *own_;
}

void CSharedBankList::share(CShared banks)
{
    // The banks shown before may be held nowhere else: freeing thousands
    // of presets is left to the library's worker.
    CShared before = std::move(shared_);
    shared_ = std::move(banks);
    own_ = nullptr;
    CLibraryStoreQueue::releaseBehind(std::move(before));
}

} // namespace zel
