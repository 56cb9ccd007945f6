#pragma once
// Main thread only.
//
// Shared banks for the editor's journeys and benchmarks, written as the
// preset manager stores them (the "alst" record "shared-banks" of the local
// store, which every preset view of the process then reads again). Preset i
// of a bank is a copy of factory preset i % 8 named "Preset NNNN" (four
// digits), under the registry id of the factory bank's presets.

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

inline constexpr char kSharedBankRecord[] = "shared-banks";

// "Preset NNNN".
inline std::string fixturePresetName(int32_t i)
{
    char text[32];
    std::snprintf(text, sizeof text, "Preset %04d", int(i));
    return text;
}

// Fills `list` with the banks (name, preset count).
inline CError* fixtureBanks(const std::vector<std::pair<std::string, int32_t>>& banks, CAudioPresetBankList& list)
{
    CAudioPresetBank factory;
    if (CError* err = factory.readResource(CString("FactoryROM.cbf")))
        return err;
    if (factory.count() < 1)
        return CError::add(nullptr, ZEL_HERE, CString(), "@zelstr_SharedBankFixture_factory No factory preset.");
    const CString& first = factory.preset(0)->name;
    const CString registryId = first.substring(0, first.findChar(':') + 1);
    list.clear();
    for (const auto& [name, count] : banks) {
        CAudioPresetBank* bank = list.addBank();
        bank->name = CString::fromUtf8(name);
        for (int32_t i = 0; i < count; ++i)
            bank->appendCopy(*factory.preset(i % factory.count()))->name =
                    CString::concat(registryId, CString::fromUtf8(fixturePresetName(i)));
    }
    return nullptr;
}

// Writes the banks (name, preset count) as the shared banks; an empty list
// leaves none.
inline CError* writeSharedBanks(const std::vector<std::pair<std::string, int32_t>>& banks)
{
    if (CAppData::local() == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString(), "@zelstr_SharedBankFixture_write No local store.");
    CAudioPresetBankList list;
    if (CError* err = fixtureBanks(banks, list))
        return err;
    CWriteSeqBuffer out;
    if (CError* err = list.write(out))
        return err;
    CBuffer content;
    out.detachData(content);
    CAppData::local()->writeData(CString(kSharedBankRecord), content, nullptr, CAppData::kTypePresetList);
    return nullptr;
}

// Writes one bank (name, preset count) as a bank file ("cbf": one zlib
// block "abnk") at `path`.
inline CError* writeFixtureBankFile(const CString& path, const std::pair<std::string, int32_t>& bank)
{
    CAudioPresetBankList list;
    if (CError* err = fixtureBanks({bank}, list))
        return err;
    CWriteSeqBuffer payload;
    if (CError* err = list.bank(0)->write(payload))
        return err;
    CBuffer bytes;
    payload.detachData(bytes);
    CFileWriter file;
    CError* err = file.open(path, /*append=*/false);
    err = err != nullptr ? err : file.writeCompressedData(bytes, blockId("abnk"));
    if (err != nullptr) {
        CError::release(file.abandon());
        return err;
    }
    return file.close();
}

} // namespace zel::test
