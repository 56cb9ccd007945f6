#pragma once
// The plug-in control and the A/B button over the real audio side: the
// editor parameter fixture (support/EditorParamFixture.h) with a master
// registry "master-registry" over "plugin.eq" (with kLevel), whose undo
// history is the interface base's, and helpers for the user's default
// preset (the local record "default-preset") and the requests the editor
// sent. Each test starts without a stored default preset.

#include "Audio/Params/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/BaseMessageNames.h"
#include "UI/Presets/CPluginControl.h"
#include "support/EditorParamFixture.h"

#include <string>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kPluginControlClasses[] = {
    {CPluginControl::kTag, &CPluginControl::create, &CPluginControl::bindClass},
};

// A storable parameter of the master registry: three elements, defaults
// 1, 2, 3.
inline constexpr char kLevel[] = "plugin.eq.level";

class PluginControlTest : public EditorParamTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kPluginControlClasses);
        EditorParamTest::SetUp();
        writeDefaultRecord(CBuffer());
        CObject* made = nullptr;
        ASSERT_OK(create(instance->root, "audio:param-registry", "master-registry",
                         {{"id", "v03a"},
                          {"hierarchy", "plugin.eq"},
                          {"preset-naming", "Master preset"},
                          {"is-master", "true"},
                          {"param-undo", "^interface-base"},
                          {"param-collector", "^param-collector"}},
                         &made));
        master = dynamic_cast<CAudioParamRegistry*>(made);
        ASSERT_NE(master, nullptr);
        instance->params->activate();
        // Made after the collector went active, so that the master registry
        // gathers it.
        define(addPlain(audio, "ab-test"), kLevel, "level",
               {{"element-size", "1"},
                {"converter", "shared::audio.paramcvt.gain"},
                {"min-values", "-3"},
                {"max-values", "9"},
                {"def-values", "1,2,3"},
                {"is-storable", "true"}});
        clearSent();
    }
    void TearDown() override
    {
        writeDefaultRecord(CBuffer());
        EditorParamTest::TearDown();
    }

    static void writeDefaultRecord(const CBuffer& bytes)
    {
        CAppData::local()->writeData(CString(CPluginControl::kDefaultPresetRecord), bytes, nullptr,
                                     CAppData::kTypePreset);
    }
    // A preset of that name holding no values, as the record stores it.
    static CBuffer presetRecord(const char* name)
    {
        CAudioPreset preset;
        preset.name = CString(name);
        CWriteSeqBuffer out;
        EXPECT_OK(preset.write(out));
        CBuffer bytes;
        out.detachData(bytes);
        return bytes;
    }
    // A write of the record, then what its notification posted.
    void storeDefault(const CBuffer& bytes)
    {
        writeDefaultRecord(bytes);
        loop.runPending();
        drain();
    }

    // A plug-in control under `parent` ("ui" when null) on the master
    // registry through `client` ("ui.interface-client" when null), with
    // further attributes; its stages' error in `error` (else expected none).
    CPluginControl* makeControl(const char* name, const Attrs& extra = {}, const char* client = nullptr,
                                CError** error = nullptr)
    {
        Attrs attrs = {{"param-registry", "master-registry"},
                       {"interface-client", client != nullptr ? client : "ui.interface-client"}};
        for (const auto& [key, text] : extra)
            attrs.push_back({key, text});
        CObject* made = nullptr;
        CError* err = create(ui, CPluginControl::kTag, name, attrs, &made);
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        return dynamic_cast<CPluginControl*>(made);
    }

    // The registry requests the editor sent since the last `clearSent`:
    // "<name> <listen id>" ("listen-registry <registry> <listen id>"), and
    // the preset's name for "set-default-preset".
    std::vector<std::string> registryRequests() const
    {
        std::vector<std::string> out;
        for (const LoggedMessage& m : baseConnector->clientMessages) {
            const bool registry = m.name == basemsg::kListenRegistry || m.name == basemsg::kUnlistenRegistry ||
                                  m.name == basemsg::kSetDefaultPreset ||
                                  m.name == basemsg::kActivateDefaultPreset ||
                                  m.name == basemsg::kExchangeShadowPreset || m.name == basemsg::kUpdateShadowPreset;
            if (!registry)
                continue;
            PayloadReader p(m);
            std::string line = m.name;
            if (m.name == basemsg::kListenRegistry)
                line += " " + p.str();
            line += " " + std::to_string(p.u32());
            if (m.name == basemsg::kSetDefaultPreset)
                line += " '" + p.str() + "'";
            out.push_back(line);
        }
        return out;
    }
    static std::string request(const char* name, uint32_t id, const char* preset = nullptr)
    {
        std::string line = std::string(name) + " " + std::to_string(id);
        if (preset != nullptr)
            line += " '" + std::string(preset) + "'";
        return line;
    }

    CAudioParamRegistry* master = nullptr;
};

} // namespace zel::test
