#include "UI/CRecordNotice.h"

#include "UI/CFileErrorText.h"

#include "UI/Views/CView.h"

#include <string>

namespace zel {

namespace {

// What `take` hands out of each of the process's stores, in turn.
template<typename T>
std::vector<T> fromEveryStore(std::vector<T> (CAppData::*take)())
{
    std::vector<T> all;
    for (CAppData* store : {CAppData::global(), CAppData::group(), CAppData::local()}) {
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
    std::string text;
    for (const CAppData::CKeptAside& kept : copies) {
        std::string record, folder, copy, copyFolder;
        CFileErrorText::splitPath(kept.record.toStdString(), record, folder);
        CFileErrorText::splitPath(kept.copy.toStdString(), copy, copyFolder);
        if (!text.empty())
            text += "\n\n";
        text += "The settings file \"" + record + "\" could not be read: it is damaged or incomplete. "
                "Before your change replaced it, it was kept as \"" + copy + "\" in the folder \"" + copyFolder +
                "\".";
    }
    return CString::fromUtf8(text);
}

bool CRecordNotice::showPending(CView& view)
{
    const std::vector<CAppData::CKeptAside> copies = fromEveryStore(&CAppData::takeKeptAside);
    if (copies.empty())
        return false;
    view.showErrorPopup(describe(copies), CString(kTitle), /*showCopyButton=*/true);
    return true;
}

bool CRecordNotice::showRefused(CView& view)
{
    std::vector<CAppData::CRefused> refused = fromEveryStore(&CAppData::takeRefused);
    if (refused.empty())
        return false;
    // One change may have stored several records: the first says why.
    view.showErrorPopup(CFileErrorText::describeStore(refused.front().error, "The editor shows what is stored."),
                        CString(kRefusedTitle), /*showCopyButton=*/true);
    for (CAppData::CRefused& r : refused)
        CError::release(r.error);
    return true;
}

} // namespace zel
