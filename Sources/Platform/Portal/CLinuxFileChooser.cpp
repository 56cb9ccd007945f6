/*
 * Offers a request to one chooser after the other, giving each its own copy of the callback so
 * that a refusal leaves one for the next. The last resort posts a cancelled result itself.
 */
#include "Platform/Portal/CLinuxFileChooser.h"

#include <utility>

namespace zel {

CLinuxFileChooser::CLinuxFileChooser(CLoopHost& host, COptions options)
    : portal_(host, std::move(options.busAddress)), fallback_(host)
{
}

uint64_t CLinuxFileChooser::open(const CFileDialogRequest& request, FileDialogDone done)
{
    // Each start keeps `done` only when it started.
    FileDialogDone kept = done;
    if (portal_.open(request, std::move(kept)) == CPortalFileChooser::Start::Started)
        return 0;
    kept = done;
    uint64_t ticket = 0;
    if (fallback_.open(request, std::move(kept), &ticket) == CFallbackFileChooser::Start::Started)
        return ticket;
    completion_.post(std::move(done), CFileDialogCompletion::cancelled(kNoChooserNotice));
    return 0;
}

void CLinuxFileChooser::closeAll()
{
    portal_.closeAll();
    fallback_.closeAll();
    // Covers the notices posted by `open` when neither chooser started.
    completion_.dropAll();
}

} // namespace zel
