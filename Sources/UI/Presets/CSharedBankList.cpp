#include "UI/Presets/CSharedBankList.h"

#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include <utility>

namespace zel {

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
        // The banks shared: a change copies the bank it changes.
        auto* copy = new CAudioPresetBankList;
        copy->shareBanks(list());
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
