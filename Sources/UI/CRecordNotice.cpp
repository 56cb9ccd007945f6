#include "UI/CRecordNotice.h"

#include "UI/Views/CView.h"

#include <string>

namespace zel {

namespace {

// The name after the last '/', and the folder before it.
void splitPath(const std::string& path, std::string& name, std::string& folder)
{
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

CString CRecordNotice::describe(const std::vector<CAppData::CKeptAside>& copies)
{
    std::string text;
    for (const CAppData::CKeptAside& kept : copies) {
        std::string record, folder, copy, copyFolder;
        splitPath(kept.record.toStdString(), record, folder);
        splitPath(kept.copy.toStdString(), copy, copyFolder);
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
