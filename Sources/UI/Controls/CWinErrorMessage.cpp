#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CSystem.h"

namespace zel {

CError* CWinErrorMessage::onCopyToClipboard()
{
    CSystem::setClipboardText(getAttrString(CString("title-message")));
    return nullptr;
}

} // namespace zel
