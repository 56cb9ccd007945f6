#pragma once
// The process-wide file-dialog service of the preset manager. Only its
// process-wide shell exists so far: the start-up builds it and calls
// `clearGlobalObjectField`; the dialogs themselves come with the preset UI.

#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <mutex>

namespace zel {

class CFileDialog : public CZelMemAllocator {
public:
    CFileDialog();

    static void startup();
    static void shutdown();
    // The service, or null outside the start-up's span.
    static CFileDialog* instance();

    // Start-up operation: forgets any pending dialog; the application name
    // is not used. Never fails.
    CError* clearGlobalObjectField(const CString& applicationName);

    const CString& defaultFolder() const { return defaultFolder_; }
    bool hasPendingDialog() const { return pending_ != nullptr; }

private:
    std::recursive_mutex mutex_;
    void* pending_ = nullptr;
    CString title_;
    CString fileName_;
    CString defaultFolder_;
    CStringMap extensions_;
    CStringMap extensionTitles_;
    uint32_t flag_ = 1;
};

} // namespace zel
