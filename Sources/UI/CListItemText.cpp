/*
 * Keeps the two special texts as heap strings that live from start-up to teardown, and tests or
 * edits list items against them. The accessors fall back to the empty string outside that span.
 */
#include "UI/CListItemText.h"

namespace zel {

namespace {
CString* gNotAvailable = nullptr;
CString* gSeparator = nullptr;
} // namespace

const CString& notAvailableMarker()
{
    return gNotAvailable ? *gNotAvailable : CString::empty();
}

const CString& separatorItemText()
{
    return gSeparator ? *gSeparator : CString::empty();
}

void startupListItemTexts()
{
    // The null checks make a repeated start-up keep the existing strings.
    if (gNotAvailable == nullptr)
        gNotAvailable = poolNew<CString>("[N/A]");
    if (gSeparator == nullptr)
        gSeparator = poolNew<CString>("[IMG=is.button#HR:Action]");
}

void shutdownListItemTexts()
{
    poolDelete(gSeparator);
    gSeparator = nullptr;
    poolDelete(gNotAvailable);
    gNotAvailable = nullptr;
}

bool isSelectableListItem(const CString& text)
{
    if (!separatorItemText().isEmpty() && text == separatorItemText())
        return false;
    // An empty marker would otherwise be compared as a prefix; this way every text is selectable
    // outside the span.
    return notAvailableMarker().isEmpty() || !text.startsWith(notAvailableMarker());
}

CString markListItemNA(const CString& text, int32_t flag)
{
    if (flag == kMarkListItemNA && isSelectableListItem(text))
        return CString::concat(notAvailableMarker(), text);
    // "[N/A]Save" loses the marker's length, 5, and gives "Save".
    if (flag == kUnmarkListItemNA && !isSelectableListItem(text))
        return text.substring(int32_t(notAvailableMarker().length()));
    return text;
}

} // namespace zel
