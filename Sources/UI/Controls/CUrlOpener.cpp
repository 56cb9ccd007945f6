#include "UI/Controls/CUrlOpener.h"

#include "Platform/CPlatformUI.h"

#include <string>

namespace zel {

bool CUrlOpener::isWebUrl(const CString& url)
{
    const CString lower = url.toLower();
    for (const char* scheme : {"http://", "https://"}) {
        const CString prefix(scheme);
        // A scheme and nothing more is no address.
        if (lower.startsWith(prefix) && url.length() > prefix.length())
            return true;
    }
    return false;
}

CError* CUrlOpener::onOpenUrl()
{
    const CString& url = getAttrString(CString("url"));
    if (!isWebUrl(url)) {
        CError::logAndRelease(CError::add(nullptr, ZEL_HERE, getFullName(),
                                          "@zelstr_CUrlOpener_onOpenUrl_NotWeb Not a web address: '%1'.", url));
        return nullptr;
    }
    CPlatformUI::instance().openUrl(url.toStdString());
    return nullptr;
}

} // namespace zel
