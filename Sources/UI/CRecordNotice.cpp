#include "UI/CRecordNotice.h"

#include "UI/CFileErrorText.h"

#include "UI/Views/CView.h"

#include <string>

namespace zel {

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
    std::vector<CAppData::CKeptAside> copies;
    for (CAppData* store : {CAppData::global(), CAppData::group(), CAppData::local()}) {
        if (store == nullptr)
            continue;
        std::vector<CAppData::CKeptAside> taken = store->takeKeptAside();
        copies.insert(copies.end(), taken.begin(), taken.end());
    }
    if (copies.empty())
        return false;
    view.showErrorPopup(describe(copies), CString(kTitle), /*showCopyButton=*/true);
    return true;
}

} // namespace zel
