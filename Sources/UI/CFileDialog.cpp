#include "UI/CFileDialog.h"

namespace zel {

namespace {
CFileDialog* gFileDialog = nullptr;
}

CFileDialog::CFileDialog() : defaultFolder_(".")
{
}

void CFileDialog::startup()
{
    if (gFileDialog == nullptr)
        gFileDialog = new CFileDialog();
}

void CFileDialog::shutdown()
{
    delete gFileDialog;
    gFileDialog = nullptr;
}

CFileDialog* CFileDialog::instance()
{
    return gFileDialog;
}

CError* CFileDialog::clearGlobalObjectField(const CString&)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pending_ = nullptr;
    return nullptr;
}

} // namespace zel
