#include "Platform/Portal/CLinuxFileChooser.h"

#include <utility>

namespace zel {

CLinuxFileChooser::CLinuxFileChooser(CLoopHost& host, COptions options)
    : portal_(host, std::move(options.busAddress)), fallback_(host)
{
}

void CLinuxFileChooser::open(const CFileDialogRequest& request, FileDialogDone done)
{
    // Each start keeps `done` only when it started.
    FileDialogDone kept = done;
    if (portal_.open(request, std::move(kept)) == CPortalFileChooser::Start::Started)
        return;
    kept = done;
    if (fallback_.open(request, std::move(kept)) == CFallbackFileChooser::Start::Started)
        return;
    completion_.post(std::move(done), CFileDialogCompletion::cancelled(kNoChooserNotice));
}

void CLinuxFileChooser::closeAll()
{
    portal_.closeAll();
    fallback_.closeAll();
    completion_.dropAll();
}

} // namespace zel
