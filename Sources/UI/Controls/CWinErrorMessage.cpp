#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CSystem.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

constexpr char kCopiedStatus[] = "The message was copied to the clipboard.";

} // namespace

CError* CWinErrorMessage::onCopyToClipboard()
{
    CSystem::setClipboardText(getAttrString(CString("title-message")));
    // The click is answered where the hints show.
    CError::logAndRelease(CWindowSharedData::showStatus(*this, CString(kCopiedStatus)));
    return nullptr;
}

} // namespace zel
