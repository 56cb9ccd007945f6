/*
 * Writes one debug line per rectangle report when the debug flag is set, and supplies a content
 * measurement that does nothing.
 */
#include "UI/Views/CViewAreaUpdateHandler.h"

#include "Core/CLog.h"
#include "UI/Views/CLayoutEngine.h"

#include <cstdio>

namespace zel {

namespace {

// Equal within the tolerance of isChange, so a tiny difference still logs the clip as "no".
bool sameRect(const CViewRect& a, const CViewRect& b)
{
    return !CLayoutEngine::isChange(a.x, b.x) && !CLayoutEngine::isChange(a.y, b.y) &&
        !CLayoutEngine::isChange(a.width, b.width) && !CLayoutEngine::isChange(a.height, b.height);
}

} // namespace

CError* CViewAreaUpdateHandler::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (!debug_)
        return nullptr;
    const CString frameText = formatRect(frame);
    const CString clipText = sameRect(clip, frame) ? CString("no") : formatRect(clip);
    // snprintf cuts a longer line at 1023 characters and still terminates it.
    char line[1024];
    std::snprintf(line, sizeof line, "handleViewAreaUpdate \"%s\" Total=%s Clip=%s", name_.toStdString().c_str(),
                  frameText.toStdString().c_str(), clipText.toStdString().c_str());
    logMessage(line);
    return nullptr;
}

CError* CViewAreaUpdateHandler::measureContent()
{
    return nullptr;
}

} // namespace zel
