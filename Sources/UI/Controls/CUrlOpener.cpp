/*
 * Checks an address, hands it to the platform to open, and tells the user when that fails. The
 * outcome arrives in a callback, which looks the opener up again by server id and name before it
 * raises the popup. Refusals and failures are logged rather than returned, so the event itself
 * always succeeds.
 */
#include "UI/Controls/CUrlOpener.h"

#include "Core/CAttrValue.h"
#include "Core/CNotifyServer.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"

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
    // The answer comes later: the opener may be gone by then.
    const uint32_t server = getNotifyServerId();
    const CString name = getFullName();
    // The callback holds copies and no pointer to this object, so it can outlive the opener.
    CPlatformUI::instance().openUrl(url.toStdString(), [server, name, url](UrlOpenOutcome outcome) {
        if (outcome == UrlOpenOutcome::Opened)
            return;
        // The cast gives null both for a vanished opener and for an object of another type under
        // that name.
        if (auto* opener = dynamic_cast<CUrlOpener*>(CNotifyServer::findObjectById(server, name)))
            opener->tellNotOpened(url, outcome);
    });
    return nullptr;
}

CString CUrlOpener::notOpenedText(UrlOpenOutcome outcome)
{
    // Every outcome but NoOpener gets the second text; the callback has already filtered out
    // Opened.
    return CString(outcome == UrlOpenOutcome::NoOpener
                           ? "The link could not be opened: no program for web links (xdg-open) was found. "
                             "Copy the address and paste it into your web browser:"
                           : "The link could not be opened: the desktop found no web browser to open it with. "
                             "Copy the address and paste it into your web browser:");
}

void CUrlOpener::tellNotOpened(const CString& url, UrlOpenOutcome outcome)
{
    CError::logAndRelease(CError::add(nullptr, ZEL_HERE, getFullName(),
                                      "@zelstr_CUrlOpener_tellNotOpened_NotOpened The link could not be opened: '%1'.",
                                      url));
    CView* view = nullptr;
    // The opener is not a view itself, so the nearest view among its ancestors runs the popup
    // event. Without one, the log entry is the only report.
    for (CObject* up = getParent(); up != nullptr && view == nullptr; up = up->getParent())
        view = dynamic_cast<CView*>(up);
    if (view == nullptr)
        return;
    CAttrMap args;
    args.get("do-showerror").setInt(0);
    args.get("is-popup-toggle-always-create").setInt(1);
    args.get("popup-tag").setText(CString(kNotOpenedTag));
    args.get("title-message").setText(url);
    args.get("link-message").setText(notOpenedText(outcome));
    const CView* root = view->getRootView();
    args.get("owner-window").setText(root != nullptr ? root->getFullName() : view->getFullName());
    if (CError* err = view->runEvent(CString("popup-toggle"), args))
        CError::logAndRelease(err);
}

} // namespace zel
