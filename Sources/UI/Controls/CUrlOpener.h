#pragma once
// Main thread only (the editor's).
//
// "ui:url-opener": opens its "url" in the desktop's web browser when its
// event "open-url" runs (the information window's update button reaches it
// through the last-check date). Only "http://" and "https://" addresses
// are passed on: any other text (a local path, "file:" or another scheme)
// is refused and logged, so product data or a stored record cannot make the
// editor start an arbitrary program. When the desktop cannot open it (no
// program for web links, or none that could) the view the opener belongs
// to opens "ui:win-link-not-opened" over its window: it says so and shows
// the address, which the user can copy from there.

#include "Core/CObject.h"
#include "Platform/PlatformUITypes.h"

namespace zel {

class CUrlOpener : public CObject {
public:
    static constexpr char kTag[] = "ui:url-opener";

    virtual CError* onOpenUrl();

    // Whether the text is a web address the opener passes on.
    static bool isWebUrl(const CString& url);
    static constexpr char kNotOpenedTag[] = "ui:win-link-not-opened";
    // What the window says for an outcome other than Opened.
    static CString notOpenedText(UrlOpenOutcome outcome);

    static CObject* create() { return new CUrlOpener(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CUrlOpener, "open-url", onOpenUrl);
    }

private:
    void tellNotOpened(const CString& url, UrlOpenOutcome outcome);
};

} // namespace zel
