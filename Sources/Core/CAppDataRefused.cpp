// The list of the changes the stores refused (`storeTogether`), for the
// user.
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

void CAppData::listRefused(const CString& path, CError* error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    refused_.push_back(CRefused{path, error});
    ++gRefusedPending;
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
