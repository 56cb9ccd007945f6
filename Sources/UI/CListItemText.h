#pragma once
// The two special item texts of the editor's lists: the separator item and
// the marker of an item that is not available.

#include "Core/CString.h"

namespace zel {

// Built by the library start-up (`startupListItemTexts`) and emptied by its
// teardown; they read as empty strings outside that span.
const CString& notAvailableMarker(); // "[N/A]"
const CString& separatorItemText();  // "[IMG=is.button#HR:Action]"
void startupListItemTexts();
void shutdownListItemTexts();

// False for the separator item and for texts that begin with the
// not-available marker; true for every other text.
bool isSelectableListItem(const CString& text);

// The flags of `markListItemNA`, fixed by the lists that call it.
constexpr int32_t kMarkListItemNA = 0;   // mark a selectable item as not available
constexpr int32_t kUnmarkListItemNA = 1; // take the marker off an unselectable item
// The text with the not-available marker put in front of it (flag 0, only
// when the text is selectable) or with its first five characters taken off
// (flag 1, only when it is not selectable: the separator loses them too).
// Any other case, and any other flag, gives the text unchanged.
CString markListItemNA(const CString& text, int32_t flag);

} // namespace zel
