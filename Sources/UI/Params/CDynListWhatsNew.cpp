/*
 * Builds the version history by walking three levels below the shared object: versions, their
 * children, and the lines that carry the text. Nothing is kept between calls.
 */
#include "UI/Params/CDynListWhatsNew.h"

#include "UI/CListItemText.h"

namespace zel {

namespace {

constexpr char kVersionPattern[] = "whatsnew*";
constexpr char kChangeMarker[] = "[IMG=is.button#DynListCircle:ListItemMarker] ";

CString versionHeader(CObject* version)
{
    CString header("[B]Version ");
    header.append(version->getAttrString("version"));
    header.append(", ");
    header.append(version->getAttrString("date"));
    header.append("[/B]");
    return header;
}

} // namespace

void CDynListWhatsNew::getItems(int32_t, CStringArray& texts)
{
    // Texts already in the caller's array are dropped, even when there is no shared object.
    texts.clear();
    CObject* shared = CObject::getSharedObject();
    if (shared == nullptr)
        return;
    const CString pattern(kVersionPattern);
    for (int32_t k = 0; k < shared->getChildCount(); ++k) {
        CObject* version = shared->getChild(k);
        if (!version->getName().matchWildcard(pattern))
            continue;
        // k counts all children, not just versions: a first version at child 2 still gets a
        // separator above it.
        if (k != 0)
            texts.add(separatorItemText());
        texts.add(versionHeader(version));
        for (CObject* change : version->getChildren())
            for (CObject* line : change->getChildren()) {
                // add returns the stored element, so the append below completes the text in place.
                CString& text = texts.add(kChangeMarker);
                text.append(line->getAttrString("value"));
            }
    }
}

} // namespace zel
