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
#include "Core/CError.h"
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

// Writes the banks (name, preset count) as the shared banks; an empty list
// leaves none.
inline CError* writeSharedBanks(const std::vector<std::pair<std::string, int32_t>>& banks)
{
    CAudioPresetBank factory;
    if (CError* err = factory.readResource(CString("FactoryROM.cbf")))
        return err;
    if (factory.count() < 1 || CAppData::local() == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString(), "@zelstr_SharedBankFixture_write No factory preset or no local store.");
    const CString& first = factory.preset(0)->name;
    const CString registryId = first.substring(0, first.findChar(':') + 1);
    CAudioPresetBankList list;
    for (const auto& [name, count] : banks) {
        CAudioPresetBank* bank = list.addBank();
        bank->name = CString::fromUtf8(name);
        for (int32_t i = 0; i < count; ++i)
            bank->appendCopy(*factory.preset(i % factory.count()))->name =
                    CString::concat(registryId, CString::fromUtf8(fixturePresetName(i)));
    }
    CWriteSeqBuffer out;
    if (CError* err = list.write(out))
        return err;
    CBuffer content;
    out.detachData(content);
    CAppData::local()->writeData(CString(kSharedBankRecord), content, nullptr, CAppData::kTypePresetList);
    return nullptr;
}

} // namespace zel::test
