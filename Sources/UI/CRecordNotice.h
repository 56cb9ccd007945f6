#pragma once
// Main thread only (the editor's).
//
// The user hears once of every settings file that the application-data
// stores could not read: one that they copied aside before a write replaced
// it (CAppData::takeKeptAside), one that cannot be read at all and that no
// change replaces, and one found damaged before any change came
// (CAppData::takeUnreadable). One error window names each file, says what
// is wrong and what became of it. Likewise of a setting the settings folder
// did not take (CAppData::takeRefused: a colour scheme chosen with the disk
// full), which the editor shows as stored. The editor of the process the
// user acts in tells (any, while none was used yet), over the window they
// pressed in last; the notices are then handed out.

#include "Core/CAppData.h"
#include "Core/CString.h"

#include <vector>

namespace zel {

class CView;

class CRecordNotice {
public:
    static constexpr char kTitle[] = "Settings File Kept Aside";
    // The title when a file was not read (and not kept aside).
    static constexpr char kUnreadableTitle[] = "Settings File Cannot Be Read";
    static constexpr char kRefusedTitle[] = "Change Not Stored";

    // The message about the copies, one paragraph each.
    static CString describe(const std::vector<CAppData::CKeptAside>& copies);
    // The message about files not read, one paragraph each, then the copies.
    static CString describe(const std::vector<CAppData::CUnreadable>& unread,
                            const std::vector<CAppData::CKeptAside>& copies);
    // Takes the notices not yet told of from the process's stores and shows
    // them in one error window over `view`'s window; true when there were
    // any. Without `takesKeys` the window shows without the keyboard until
    // the user presses in it.
    static bool showPending(CView& view, bool takesKeys = true);
    // Takes the settings changes the process's stores refused and shows
    // why in one error window over `view`'s window; true when there were
    // any.
    static bool showRefused(CView& view, bool takesKeys = true);
};

} // namespace zel
