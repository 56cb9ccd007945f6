#pragma once
// Shared by the preset menu tests (dynamic preset lists, quick preset
// selector): reading the preset requests the client sent, the items of a
// dynamic list, attribute lists with overrides, and a bank record whose
// second preset uses mid/side routing.

#include "PresetManagerFixture.h"

#include "Core/CMemoryReader.h"
#include "UI/Params/CDynList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zel::test {

using Items = std::vector<std::string>;
using Requests = std::vector<std::string>;

// "activate-preset <name> g<group>", "request-preset <id> p<program>
// g<group>", otherwise "<name> <first number after the listen id>".
inline std::string describeRequest(const LoggedMessage& m)
{
    PayloadReader p(m);
    p.u32(); // listen id
    if (m.name == "activate-preset") {
        const uint32_t group = p.u32();
        const std::vector<uint8_t> rest(m.payload.begin() + 8, m.payload.end());
        CMemoryReader in(rest.data(), uint32_t(rest.size()));
        CAudioPreset preset;
        if (CError* err = preset.read(in)) {
            CError::release(err);
            return "unreadable preset";
        }
        return m.name + " " + preset.name.toStdString() + " g" + std::to_string(int32_t(group));
    }
    if (m.name == "request-preset") {
        const uint32_t id = p.u32();
        p.u32(); // from the factory
        const int32_t program = p.i32();
        const int32_t group = p.i32();
        return m.name + " " + std::to_string(id) + " p" + std::to_string(program) + " g" + std::to_string(group);
    }
    return m.name + " " + std::to_string(p.u32());
}

// The texts of one list, asked for anew.
inline Items listItems(CDynList* list, int32_t id)
{
    CStringArray texts;
    list->getItems(id, texts);
    Items out;
    for (const CString& t : texts)
        out.push_back(t.toStdString());
    return out;
}

// `base` with the entries of `extra` replacing or appended.
inline Attrs withAttrs(Attrs base, const Attrs& extra)
{
    for (const auto& [key, text] : extra) {
        const auto same = std::find_if(base.begin(), base.end(), [&](const auto& a) { return a.first == key; });
        if (same != base.end())
            same->second = text;
        else
            base.push_back({key, text});
    }
    return base;
}

// One bank "Routes": "UITS:Plain", and "UITS:Wide" using mid/side pairs.
inline CBuffer routedBankRecord()
{
    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    bank->name = "Routes";
    bank->addPreset()->name = "UITS:Plain";
    CAudioPreset* wide = bank->addPreset();
    wide->name = "UITS:Wide";
    const std::string pairs = storedParamValue("m", {0, 1});
    wide->values.set(CString("ms-pairs"), CBuffer(pairs.data(), uint32_t(pairs.size())));
    CWriteSeqBuffer out;
    EXPECT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

} // namespace zel::test
