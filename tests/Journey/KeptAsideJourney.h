#pragma once
// Main thread only.
//
// A shared-bank record that cannot be read (two banks cut short, as a
// crashed writer or a full disk leaves it), the copies the store keeps of
// it before a write replaces it, and the banks stored now.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "support/SharedBankFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test::journey {

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string recordFolder()
{
    return CAppData::local()->getPrimaryFolder().toStdString();
}

// The copies of the shared-bank record in its folder, by name.
inline std::vector<std::string> keptAsideCopies()
{
    const std::string prefix = std::string(kSharedBankRecord) + CAppData::kDamagedInfix;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(recordFolder()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two banks cut short in the record, as a new process finds them (the
// process knows of no banks): the bytes written, empty when that failed.
inline std::string damageSharedBanks()
{
    if (CError* err = writeSharedBanks({{"Alpha", 40}, {"Beta", 40}})) {
        CError::release(err);
        return {};
    }
    const std::string record = recordFolder() + kSharedBankRecord;
    std::string cut = readAll(record);
    cut.resize(cut.size() / 2);
    if (CError* err = writeSharedBanks({})) {
        CError::release(err);
        return {};
    }
    std::ofstream(record, std::ios::binary | std::ios::trunc) << cut;
    return cut;
}

// No copies and no banks left, and no notice of them waiting for a later
// row.
inline void forgetKeptAside()
{
    for (const std::string& name : keptAsideCopies())
        std::filesystem::remove(recordFolder() + name);
    for (CAppData* store : {CAppData::global(), CAppData::group(), CAppData::local()}) {
        if (store == nullptr)
            continue;
        store->takeKeptAside();
        store->takeUnreadable();
    }
    CError::release(writeSharedBanks({}));
    CAppData::writeString(CAppData::local(), CString("preset-manager-selection"), CString(), nullptr);
}

// The names of the banks stored now, each followed by '|'; "?" when the
// record cannot be read.
inline std::string storedBankNames()
{
    CBuffer content;
    CAppData::local()->readData(CString(kSharedBankRecord), content, CAppData::kTypePresetList, true);
    CAudioPresetBankList banks;
    CMemoryReader in(content.data(), content.size());
    if (CError* err = banks.read(in)) {
        CError::release(err);
        return "?";
    }
    std::string names;
    for (int32_t b = 0; b < banks.count(); ++b)
        names += banks.bank(b)->name.toStdString() + "|";
    return names;
}

} // namespace zel::test::journey
