#pragma once
// The editor's global settings as the product data holds them: an editor's
// top object "ui" (an event context whose bridge keeps the posted events
// until the test runs them, as the editor's thread would) with the compiled
// fixture tree "GlobalSettings.xml" loaded under it: the twelve global
// shared attributes under "ui.global-data" and "ui.global-settings" bound
// to them live. Every test starts from the product's defaults in the global
// store (a private XDG_CONFIG_HOME).

#include "Core/CAppData.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSharedAttribute.h"
#include "Core/TestObjects.h"
#include "UI/Views/CGlobalSettings.h"
#include "support/ClassRegistration.h"
#include "support/Ulps.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

inline const CCreatorRecord kGlobalSettingsClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass},
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
    {"test:bridge-handler", []() -> CObject* { return new CObjectEventBridgeHandler(); }, &CObject::bindClass},
};

// The twelve settings with the product's defaults.
inline const std::pair<const char*, const char*> kGlobalSettingDefaults[] = {
    {"drag-precision", "0.8"},
    {"frames-per-second", "40"},
    {"is-curve-drag-adds-points", "true"},
    {"is-eq-auto-click", "false"},
    {"is-mouse-wheel-on-lists", "false"},
    {"mouse-wheel-precision", "0.5"},
    {"radial-knob-mode", "false"},
    {"shift-key-precision", "0.5"},
    {"show-knob-labels", "true"},
    {"show-preset-selector", "false"},
    {"show-virtual-keyboard", "false"},
    {"tablet-mode", "false"},
};

// One editor's tree: its own root, "ui" and the settings fixture.
class SettingsEditor {
public:
    SettingsEditor()
    {
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        ui = static_cast<CObjectEventBridgeHandler*>(addInitialised(root, "test:bridge-handler", "ui"));
        ui->startEventContext(&bridge);
        const std::vector<char>& bytes = treeBytes();
        EXPECT_FALSE(bytes.empty());
        EXPECT_OK(CObject::loadCompiledData(ui, CString("GlobalSettings.xml"),
                                            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                                            false));
    }
    ~SettingsEditor() { CObject::destroy(root); }
    SettingsEditor(const SettingsEditor&) = delete;
    SettingsEditor& operator=(const SettingsEditor&) = delete;

    // Runs what was posted to the editor's thread.
    void runPosted()
    {
        std::vector<CAttrMap> posted;
        posted.swap(bridge.posted);
        for (CAttrMap& args : posted)
            CError::logAndRelease(ui->onBridgedEvent(args));
    }
    CGlobalSettings* settings() const
    {
        return dynamic_cast<CGlobalSettings*>(root->findObject(CString(CGlobalSettings::kPath)));
    }
    CSharedAttribute* sharedSetting(const std::string& name) const
    {
        return dynamic_cast<CSharedAttribute*>(root->findObject(CString(("ui.global-data." + name).c_str())));
    }

    CObject* root = nullptr;
    CObjectEventBridgeHandler* ui = nullptr;
    CQueueBridge bridge;

private:
    static const std::vector<char>& treeBytes()
    {
        static const std::vector<char> bytes = [] {
            std::ifstream in(std::string(ZEL_TEST_TREES) + "/GlobalSettings.xml", std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        return bytes;
    }
};

class GlobalSettingsTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerMissingClasses(kGlobalSettingsClasses);
        if (CAppData::global() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        for (const auto& [name, value] : kGlobalSettingDefaults) {
            if (CAppData::readString(CAppData::global(), CString(name), CString()) != CString(value))
                CAppData::writeString(CAppData::global(), CString(name), CString(value), nullptr);
        }
    }
};

} // namespace zel::test
