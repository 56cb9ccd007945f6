#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CSystem.h"
#include "UI/Windows/CWindowRenderer.h"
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
    // Copied once is enough: the keys go back to the window's default
    // button, so that Return then closes the message as OK does.
    if (CWindowRenderer* window = getWindow())
        CError::logAndRelease(window->focusInitialView());
    return nullptr;
}

} // namespace zel
