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
    // The click is answered where the hints show (a window may say what it
    // copied).
    const CString& said = getAttrString(CString("copied-status"));
    CError::logAndRelease(CWindowSharedData::showStatus(*this, said.isEmpty() ? CString(kCopiedStatus) : said));
    return nullptr;
}

} // namespace zel
