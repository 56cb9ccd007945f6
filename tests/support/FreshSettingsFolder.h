#pragma once
// A fresh installation for a scope: the user's settings folder
// (XDG_CONFIG_HOME) is a new empty folder, and the process-wide stores are
// built again so that they resolve it. At the end the folder before, and
// stores on it, are back, and the scope's folder is removed. For tests that
// read the defaults in a process whose earlier tests stored settings.
//
// Build it where no store is in use (before an instance is made).

#include "Core/CAppData.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <optional>
#include <string>

namespace zel::test {

class FreshSettingsFolder {
public:
    FreshSettingsFolder(const char* vendor, const char* group, const char* product)
        : vendor_(vendor), group_(group), product_(product)
    {
        if (const char* before = std::getenv("XDG_CONFIG_HOME"))
            before_ = before;
        char pattern[] = "/tmp/zel-fresh-settings-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "no folder for fresh settings";
            return;
        }
        folder_ = pattern;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        restartStores();
    }
    ~FreshSettingsFolder()
    {
        if (folder_.empty())
            return;
        if (before_)
            ::setenv("XDG_CONFIG_HOME", before_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        restartStores();
        ::nftw(
            folder_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    FreshSettingsFolder(const FreshSettingsFolder&) = delete;
    FreshSettingsFolder& operator=(const FreshSettingsFolder&) = delete;

    const std::string& folder() const { return folder_; }

private:
    // The stores resolve their folder once: new ones read the variable again.
    // The banks decoded from the old stores' records go with them, as in a
    // process that starts anew.
    void restartStores()
    {
        CAppData::shutdown();
        CSharedBankRecord::forgetDecoded();
        CAppData::startup(vendor_, group_, product_);
    }

    const char* vendor_;
    const char* group_;
    const char* product_;
    std::optional<std::string> before_;
    std::string folder_;
};

} // namespace zel::test
