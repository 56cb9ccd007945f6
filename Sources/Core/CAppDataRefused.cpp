// The stores that keep what is stored when a change cannot reach the file
// (`storeData`), and the list of those refusals for the user.
#include "Core/CAppData.h"

#include "Core/CError.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace zel {

namespace {

// Refusals listed by every store and not yet handed out.
std::atomic<int32_t> gRefusedPending{0};

} // namespace

bool CAppData::storeData(const CString& name, const CBuffer& content, const void* sender, uint32_t type)
{
    CError* err = writeRecord(name, content, sender, type, FailedWrite::KeepStored);
    if (err == nullptr)
        return true;
    // A file that cannot be read is told of once, as such (noteUnreadable).
    if (err->kind == CError::Kind::Unreadable) {
        CError::logAndRelease(err);
        return false;
    }
    CError::log(err);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    refused_.push_back(CRefused{CString::concat(primaryFolder_, name), err});
    ++gRefusedPending;
    return false;
}

bool CAppData::storeString(CAppData* store, const CString& name, const CString& text, const void* sender)
{
    CBuffer content;
    return store != nullptr && stringContent(name, text, content) &&
           store->storeData(name, content, sender, kTypeString);
}

std::vector<CAppData::CRefused> CAppData::takeRefused()
{
    return takeNotices(refused_, gRefusedPending);
}

bool CAppData::hasRefused()
{
    return gRefusedPending.load() > 0;
}

void CAppData::dropRefused()
{
    // Nobody was told of them: they go with the store.
    std::vector<CRefused> dropped = takeRefused();
    for (CRefused& refused : dropped)
        CError::release(refused.error);
}

} // namespace zel
