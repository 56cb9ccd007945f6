#pragma once
// The application-data store tests' helpers: record blocks as the stores
// write them, files written and read around the store, built-in defaults,
// and a fixture whose stores use a vendor folder of the test's own.

#include "Core/CAppData.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test::appdata {

using test::str;

inline CBuffer bytes(const std::string& s)
{
    return CBuffer(s.data(), uint32_t(s.size()));
}

inline std::string text(const CBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// One zlib block as the stores write it.
inline std::string blockOf(uint32_t type, const std::string& content)
{
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeCompressedData(bytes(content), type));
    std::string b(out.getSize(), '\0');
    out.copyTo(b.data());
    return b;
}

// The content of a "dstr" record.
inline std::string streamString(const std::string& s)
{
    CWriteSeqBuffer out;
    CError::release(out.writeString(CString::fromUtf8(s)));
    std::string b(out.getSize(), '\0');
    out.copyTo(b.data());
    return b;
}

inline void writeFile(const std::string& path, const std::string& content)
{
    CSystem::makeFolders(CString::fromUtf8(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Enters a built-in default record; the bytes stay for the process's life,
// as the directory's blobs do.
inline void registerBuiltIn(const std::string& name, const std::string& block)
{
    static std::deque<std::string> blobs;
    std::string blob(4, '\0');
    for (int i = 0; i < 4; ++i)
        blob[size_t(i)] = char(uint8_t(block.size() >> (8 * i)));
    blobs.push_back(blob + block);
    const CResourceEntry dir[] = {{reinterpret_cast<const uint8_t*>(blobs.back().data()), name.c_str()},
                                  {nullptr, nullptr}};
    CResourceDirectory::registerDirectory(dir);
}

struct Heard : public CUpdateListener {
    void update(const CUpdateRecord* record) override
    {
        ++calls;
        sender = record->sender;
        key = record->key;
        if (onUpdate)
            onUpdate();
    }
    int calls = 0;
    const void* sender = nullptr;
    int64_t key = -1;
    std::function<void()> onUpdate;
};

// An update's edit that sets the record's content to `value`.
inline CAppData::CRecordEdit setting(const std::string& value)
{
    return [value](CBuffer& content, bool& changed) -> CError* {
        content = bytes(value);
        changed = true;
        return nullptr;
    };
}

// The names in `folder` that start with `prefix`, sorted.
inline std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline constexpr uint32_t kStr = CAppData::kTypeString;
inline constexpr uint32_t kDat = CAppData::kTypeData;

// Each test has a vendor folder of its own in the temporary preferences
// folder, and the bundle folder unset (restored afterwards).
class AppData : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedAppFolder = CSystem::appFolder();
        CSystem::appFolder() = CString();
        prefs = str(CSystem::getPreferencesFolder());
        vendor = std::string("V-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { CSystem::appFolder() = savedAppFolder; }

    std::unique_ptr<CAppData> makeLocal()
    {
        return std::make_unique<CAppDataLocal>(vendor.c_str(), "Audio Plug-Ins", "ZDR-330");
    }
    std::string localFolder() const { return prefs + vendor + "/Audio Plug-Ins/ZDR-330/"; }
    std::string readRecord(CAppData& store, const char* name, uint32_t type, bool reload = false)
    {
        CBuffer out;
        store.readData(CString(name), out, type, reload);
        return text(out);
    }

    LogCapture log;
    CString savedAppFolder;
    std::string prefs;
    std::string vendor;
};

} // namespace zel::test::appdata
