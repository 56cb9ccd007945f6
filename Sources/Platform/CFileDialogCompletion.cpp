/*
 * Runs dialog callbacks from the main loop, each only if the counter still has the value it had at
 * posting. The task holds the counter weakly, so it outlives neither `dropAll` nor this object:
 * posted at 0, it does nothing once the counter is 1.
 */
#include "Platform/CFileDialogCompletion.h"

#include "Platform/CMainLoop.h"

#include <utility>

namespace zel {

CFileDialogCompletion::CFileDialogCompletion() : generation_(std::make_shared<uint64_t>(0))
{
}

CFileDialogCompletion::~CFileDialogCompletion()
{
    dropAll();
}

void CFileDialogCompletion::post(FileDialogDone done, CFileDialogResult result)
{
    if (!done)
        return;
    std::weak_ptr<uint64_t> token = generation_;
    const uint64_t posted = *generation_;
    CMainLoop::instance().post([token, posted, done = std::move(done), result = std::move(result)] {
        std::shared_ptr<uint64_t> now = token.lock();
        if (now && *now == posted)
            done(result);
    });
}

CFileDialogResult CFileDialogCompletion::cancelled(std::string notice)
{
    CFileDialogResult result;
    result.notice = std::move(notice);
    return result;
}

void CFileDialogCompletion::dropAll()
{
    ++*generation_;
}

} // namespace zel
