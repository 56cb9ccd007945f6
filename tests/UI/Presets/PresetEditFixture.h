#pragma once
// Bank and preset editing in the preset manager, over the real audio side
// (PresetManagerFixture.h: the master registry "v03a" over "plugin.eq")
// with a storable level it gathers, "plugin.eq.level" (-3..9 dB, eight
// groups of three elements, like the editor fixture's gain, made once the
// registry exists). Each test writes two
// shared banks beforehand, bank "A" with "v03a:Warm", "v03a:bright" and
// "v03a:Air" and an empty bank "B", and builds managers with "defbankname"
// "New Bank", "defpresetname" "New Preset" and the group selector
// "ui.groups" (group 2). The user's default preset is cleared in both stores
// before and after each test.

#include "Core/CMemoryReader.h"
#include "Other/BaseMessageNames.h"
#include "PresetManagerFixture.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Presets/CPluginControl.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kPresetEditClasses[] = {
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
};

inline const std::vector<std::string> kFixedBankItems = {CPresetManager::kSessionBankItem,
                                                         CPresetManager::kFactoryBankItem};
inline const std::vector<std::string> kPresetsOfA = {"v03a:Warm", "v03a:bright", "v03a:Air"};

inline std::vector<std::string> withFixed(const std::vector<std::string>& shared)
{
    std::vector<std::string> all = kFixedBankItems;
    all.insert(all.end(), shared.begin(), shared.end());
    return all;
}

// The parameter snapshots and default presets carry.
inline constexpr char kEditLevel[] = "plugin.eq.level";

class PresetEditTest : public PresetManagerTest {
protected:
    static constexpr int32_t kGroup = 2;

    void SetUp() override
    {
        registerMissingClasses(kPresetEditClasses);
        PresetManagerTest::SetUp();
        clearDefaultPresets();
        std::string groups;
        for (int g = 0; g < 8; ++g)
            groups += (g > 0 ? ";" : "") + std::string("1,2,3");
        define(addPlain(audio, "edit-test"), kEditLevel, "level",
               {{"element-size", "1"},
                {"converter", "shared::audio.paramcvt.gain"},
                {"min-values", "-3"},
                {"max-values", "9"},
                {"def-values", groups.c_str()},
                {"is-storable", "true"}});
        CObject* made = nullptr;
        ASSERT_OK(create(ui, CParamGroupSelector::kTag, "groups",
                         {{"interface-client", "ui.interface-client"}, {"group-index", "2"}}, &made));
        ASSERT_EQ(dynamic_cast<CParamGroupSelector*>(made)->getGroupIndex(), kGroup);
    }
    void TearDown() override
    {
        clearDefaultPresets();
        PresetManagerTest::TearDown();
    }

    // A manager over banks "A" and "B" (written anew), after the registry's
    // first answers arrived; nothing sent so far is kept.
    CPresetManager* editor(const std::string& name = "pm", const ManagerShape& shape = {})
    {
        // An earlier manager's selection, stored when it went, is not
        // restored.
        CAppData::writeString(CAppData::local(), CString(CPresetManager::kSelectionRecord), CString(), nullptr);
        writeRecord(record({{"A", kPresetsOfA}, {"B", {}}}));
        ManagerShape full = shape;
        full.attrs.insert(
            full.attrs.begin(),
            {{"defbankname", "New Bank"}, {"defpresetname", "New Preset"}, {"group-selector", "ui.groups"}});
        CPresetManager* pm = manager(name.c_str(), full);
        drain();
        clearSent();
        return pm;
    }

    // The stored shared banks, bank by bank.
    std::vector<BankSpec> stored()
    {
        const CBuffer bytes = readRecord(storeName);
        CMemoryReader in(bytes.data(), bytes.size());
        CAudioPresetBankList list;
        EXPECT_OK(list.read(in));
        std::vector<BankSpec> banks;
        for (int32_t b = 0; b < list.count(); ++b) {
            BankSpec spec{list.bank(b)->name.toStdString(), {}};
            for (int32_t p = 0; p < list.bank(b)->count(); ++p)
                spec.second.push_back(list.bank(b)->preset(p)->name.toStdString());
            banks.push_back(spec);
        }
        return banks;
    }

    static int32_t selected(CTextView* list) { return list->getWrapper()->selectedParagraph; }
    // Selects the bank item, then the preset item (-1: none).
    static void choose(CPresetManager* pm, int32_t bankItem, int32_t presetItem)
    {
        if (pm->getBankList() != nullptr)
            select(pm->getBankList(), bankItem);
        select(pm->getPresetList(), presetItem);
    }
    // Edits an item of a list as its edit box does when confirmed.
    static void edit(CTextView* list, int32_t item, const CString& text)
    {
        CAttrMap args;
        args.get(CString("text")).setText(text);
        args.get(CString("paragraph-index")).setInt(item);
        EXPECT_OK(list->runEvent(CString(CTextView::kEditboxTextChangedEvent), args));
    }
    static CError* run(CPresetManager* pm, const char* command, bool insert = false)
    {
        CAttrMap args;
        args.get(CString("is-insert")).setInt(insert ? 1 : 0);
        return pm->runEvent(CString(command), args);
    }

    // The preset requests sent since the last `clearSent`, one line each:
    // "set-current-program 1", "activate-factory-preset 1", "activate-preset
    // 'v03a:bright' g2", "rename-preset 1 'X'", "request-preset #<request>
    // program 1 all" (with "factory" after the id for a factory preset,
    // "current" for the current values, "g<n>" for one group).
    std::vector<std::string> presetRequests() const
    {
        std::vector<std::string> out;
        const auto group = [](uint32_t g) { return g == 0xFFFFFFFFu ? std::string("all") : "g" + std::to_string(g); };
        for (const LoggedMessage& m : sentMessages()) {
            PayloadReader p(m);
            p.u32(); // the listener id
            if (m.name == basemsg::kSetCurrentProgram || m.name == basemsg::kActivateFactoryPreset) {
                out.push_back(m.name + " " + std::to_string(p.u32()));
            } else if (m.name == basemsg::kActivatePreset) {
                const uint32_t g = p.u32();
                out.push_back(m.name + " '" + p.str() + "' " + group(g));
            } else if (m.name == basemsg::kRenamePreset) {
                const uint32_t index = p.u32();
                out.push_back(m.name + " " + std::to_string(index) + " '" + p.str() + "'");
            } else if (m.name == basemsg::kRequestPreset) {
                std::string line = m.name + " #" + std::to_string(p.u32());
                if (p.u32() != 0)
                    line += " factory";
                const uint32_t program = p.u32();
                line += program == 0xFFFFFFFFu ? " current" : " program " + std::to_string(program);
                out.push_back(line + " " + group(p.u32()));
            }
        }
        return out;
    }

    // The default-preset record of a store (empty when absent).
    static CBuffer defaultRecord(CAppData* store)
    {
        CLibraryStoreQueue::flush();
        CBuffer out;
        store->readData(CString(CPluginControl::kDefaultPresetRecord), out, CAppData::kTypePreset, false);
        return out;
    }
    static CAudioPreset readPresetBytes(const CBuffer& bytes)
    {
        CAudioPreset preset;
        CMemoryReader in(bytes.data(), bytes.size());
        EXPECT_OK(preset.read(in));
        return preset;
    }

private:
    static void clearDefaultPresets()
    {
        for (CAppData* store : {CAppData::local(), CAppData::global()})
            if (store != nullptr)
                store->writeData(CString(CPluginControl::kDefaultPresetRecord), CBuffer(), nullptr,
                                 CAppData::kTypePreset);
    }
};

} // namespace zel::test
