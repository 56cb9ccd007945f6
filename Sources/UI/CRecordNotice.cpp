/*
 * Collects what the application-data stores report about settings files and puts it before the
 * user in one error window. `fromEveryStore` takes one sort of notice from each store;
 * `showPending` merges the unread files with the copies and words them through `describe`, while
 * `showRefused` explains refused changes through `CFileErrorText`. Taking comes first in both, and
 * with nothing taken no window opens.
 */
#include "UI/CRecordNotice.h"

#include "UI/CFileErrorText.h"

#include "UI/Views/CView.h"

#include <algorithm>
#include <string>

namespace zel {

namespace {

std::string quotedName(const std::string& text)
{
    return "\"" + text + "\"";
}

// Damaged and every other kind promise different things: a damaged file may be replaced after a
// copy is kept, any other unread file is left alone. The wording must stay in step with what the
// stores do.
std::string paragraph(const CAppData::CUnreadable& unread)
{
    std::string record, folder;
    CFileErrorText::splitPath(unread.record.toStdString(), record, folder);
    const std::string file = "The settings file " + quotedName(record) + " in the folder " + quotedName(folder);
    std::string text;
    if (unread.kind == CError::Kind::Damaged)
        text = file + " is damaged or incomplete: its contents cannot be read, and the plug-in goes on without "
                      "them. Before a change replaces it, a copy of it is kept in the same folder.";
    else
        text = file + " cannot be read: check its permissions. The plug-in goes on without it, and no change "
                      "replaces it while it cannot be read.";
    if (!unread.details.isEmpty())
        text += "\nDetails: " + unread.details.toStdString();
    return text;
}

// The record and its copy are split separately, and the folder named is the copy's, since that is
// where the user has to look.
std::string paragraph(const CAppData::CKeptAside& kept)
{
    std::string record, folder, copy, copyFolder;
    CFileErrorText::splitPath(kept.record.toStdString(), record, folder);
    CFileErrorText::splitPath(kept.copy.toStdString(), copy, copyFolder);
    return "The settings file " + quotedName(record) + " could not be read: it is damaged or incomplete. Before your "
           "change replaced it, it was kept as " + quotedName(copy) + " in the folder " + quotedName(copyFolder) + ".";
}

// What `take` hands out of each of the process's stores, in turn.
template<typename T>
std::vector<T> fromEveryStore(std::vector<T> (CAppData::*take)())
{
    std::vector<T> all;
    for (CAppData* store : {CAppData::global(), CAppData::group(), CAppData::local()}) {
        // A store may be absent; it is skipped, and the others are still asked. The order global,
        // group, local is also the order of the paragraphs.
        if (store == nullptr)
            continue;
        std::vector<T> taken = (store->*take)();
        all.insert(all.end(), taken.begin(), taken.end());
    }
    return all;
}

} // namespace

CString CRecordNotice::describe(const std::vector<CAppData::CKeptAside>& copies)
{
    return describe({}, copies);
}

CString CRecordNotice::describe(const std::vector<CAppData::CUnreadable>& unread,
                                const std::vector<CAppData::CKeptAside>& copies)
{
    std::string text;
    // Puts the blank line in front of each paragraph but the first, so the text neither begins nor
    // ends with one.
    const auto add = [&text](const std::string& p) {
        if (!text.empty())
            text += "\n\n";
        text += p;
    };
    for (const CAppData::CUnreadable& u : unread)
        add(paragraph(u));
    for (const CAppData::CKeptAside& kept : copies)
        add(paragraph(kept));
    return CString::fromUtf8(text);
}

bool CRecordNotice::showPending(CView& view, bool takesKeys)
{
    // Both lists are taken before either is tested, because the same file may appear in both and
    // the merge below needs to see them together.
    const std::vector<CAppData::CKeptAside> copies = fromEveryStore(&CAppData::takeKeptAside);
    std::vector<CAppData::CUnreadable> unread = fromEveryStore(&CAppData::takeUnreadable);
    if (copies.empty() && unread.empty())
        return false;
    // One record's fault is one paragraph: a damaged file kept aside is
    // said as kept aside (which says that it was damaged).
    std::erase_if(unread, [&copies](const CAppData::CUnreadable& u) {
        // Only Damaged entries give way to a copy of the same record. An entry of another kind
        // stays even then, since the copy's paragraph does not say that the file cannot be read
        // now.
        return u.kind == CError::Kind::Damaged &&
               std::any_of(copies.begin(), copies.end(),
                           [&u](const CAppData::CKeptAside& kept) { return kept.record == u.record; });
    });
    // Chosen after the merge: one damaged file that was also kept aside leaves `unread` empty, so
    // the window is titled as kept aside. A single unread file left over is enough for the other
    // title.
    const char* title = unread.empty() ? kTitle : kUnreadableTitle;
    view.showErrorPopup(describe(unread, copies), CString(title), /*showCopyButton=*/true, takesKeys);
    return true;
}

bool CRecordNotice::showRefused(CView& view, bool takesKeys)
{
    std::vector<CAppData::CRefused> refused = fromEveryStore(&CAppData::takeRefused);
    // This return also guards the use of the first entry below, which needs a list that is not
    // empty.
    if (refused.empty())
        return false;
    // One change may have stored several records: the first says why.
    view.showErrorPopup(CFileErrorText::describeStore(refused.front().error, "The editor shows what is stored."),
                        CString(kRefusedTitle), /*showCopyButton=*/true, takesKeys);
    // Every entry's error is released here, also those not shown. It has to come after the popup,
    // whose text is built from the first entry's error.
    for (CAppData::CRefused& r : refused)
        CError::release(r.error);
    return true;
}

} // namespace zel
