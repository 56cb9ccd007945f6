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

} // namespace zel
