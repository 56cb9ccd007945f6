#pragma once
// The parameter interface over a small instance: the connector pair of
// InterfaceTest, on the product's shared tree ("SharedData.xml", so the
// definitions and the factory bank are the product's), with an instance
// holding "audio-env", "param-collector", the master registry
// "param-registry", one plain registry "param-registry-io" and the interface
// base "interface-base" (a CParamInterfaceBase that logs its edit hooks).
// Clients are either bare connectors (`addConnector`: the test sends raw
// messages and reads the client's queue) or real interface clients
// (`addInterfaceClient`) drained by the test main loop.

#include "Audio/ParamInstance.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CResourceDirectory.h"
#include "InterfaceFixture.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"
#include "Other/CParamInterfaceRegistryListener.h"
#include "ProductResources.h"
#include "support/AudioParamAccess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// The base as the audio subclass uses it: every edit hook call is logged as
// "begin <param> <group> <element>" / "end ...".
class EditLoggingBase : public CParamInterfaceBase {
public:
    std::vector<std::string> edits;

    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        edits.push_back("begin " + describe(param, group, element));
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        edits.push_back("end " + describe(param, group, element));
    }

    static CObject* create() { return new EditLoggingBase(); }

private:
    static std::string describe(CAudioParam* param, int32_t group, int32_t element)
    {
        return param->getName().toStdString() + " " + std::to_string(group) + " " + std::to_string(element);
    }
};

// A parameter listener that keeps the description and logs what it hears:
// "info" / "info none", and "g<group> <values...>" per change.
class ParamSpy : public CParamInterfaceParamListener {
public:
    ~ParamSpy() override { delete info; }

    CError* paramInfoReceived(CParamMessageReader& reader) override
    {
        bool has = false;
        if (CError* error = reader.readFlag(has))
            return error;
        if (!has) {
            delete info;
            info = nullptr;
            log.push_back("info none");
            return nullptr;
        }
        log.push_back("info");
        return CAudioParamInfo::create(info, reader);
    }
    void paramChangeReceived(const CAudioParamChange& change) override
    {
        std::string s = "g" + std::to_string(change.group);
        for (int32_t i = 0; i < change.elementCount * change.layout.elementSize; ++i)
            s += " " + std::to_string(change.values[i]);
        log.push_back(s);
    }

    CAudioParamInfo* info = nullptr;
    std::vector<std::string> log;
};

// A registry listener that logs: "started <id at that moment>",
// "update <factory> <registry id> <current> <names...>", "preset <request>
// <name>", "bank <request> <count>".
class RegistrySpy : public CParamInterfaceRegistryListener {
public:
    explicit RegistrySpy(const uint32_t* listenId = nullptr) : listenId_(listenId) {}

    void registryListenStarted() override
    {
        log.push_back("started " + std::to_string(listenId_ != nullptr ? *listenId_ : 0));
        if (onStarted)
            onStarted();
    }
    void registryUpdated(bool factory, const CString& registryId, const CStringArray& names,
                         int32_t current) override
    {
        std::string s = "update " + std::to_string(factory) + " " + registryId.toStdString() + " " +
                        std::to_string(current);
        for (const CString& n : names)
            s += " " + n.toStdString();
        log.push_back(s);
    }
    CError* presetDataReceived(uint32_t requestId, const CAudioPreset& preset) override
    {
        log.push_back("preset " + std::to_string(requestId) + " " + preset.name.toStdString());
        return nullptr;
    }
    CError* bankDataReceived(uint32_t requestId, const CAudioPresetBank& bank) override
    {
        log.push_back("bank " + std::to_string(requestId) + " " + std::to_string(bank.count()));
        return nullptr;
    }

    std::vector<std::string> log;
    std::function<void()> onStarted;

private:
    const uint32_t* listenId_;
};

// The converters, "audio:param", the environment and the collector come from
// the parameter tests' tables (Audio/ParamInstance.h); these are the rest.
inline const CCreatorRecord kInstanceClasses[] = {
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass},
    {"test:param-interface-base", &EditLoggingBase::create, &CParamInterfaceBase::bindClass},
    {"test:param-interface-client", [] { return static_cast<CObject*>(new CParamInterfaceClient()); },
     &CParamInterfaceClient::bindClass},
    {"", nullptr, nullptr},
};

inline void registerInterfaceInstanceClasses()
{
    registerParamClasses();
    registerInstanceClasses();
    registerMissingClasses(kInstanceClasses);
}

// A parameter of the master registry: one float element per group.
inline constexpr char kOutGain[] = "plugin.modMain.modZDR33.outgain";
// Its stored default: 0 dB as a linear factor.
inline constexpr double kOutGainDefault = 1.0;
// A name no registry defines.
inline constexpr char kUndefined[] = "plugin.nowhere.nothing";

class InterfaceInstanceTest : public InterfaceTest {
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        registerInterfaceInstanceClasses();
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        CResourceDirectory::registerDirectory(zelProductResources);
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        ASSERT_NE(blob, nullptr);
        ASSERT_OK(CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true));

        add(plugin, "audio:audio-env", "audio-env");
        collector = static_cast<CAudioParamCollector*>(
            add(plugin, "audio:param-collector", "param-collector", attrs({{"env", "^audio-env"}}).get()));
        base = static_cast<EditLoggingBase*>(add(plugin, "test:param-interface-base", "interface-base",
                                                 attrs({{"base-connector", "^interface-base-connector"},
                                                        {"param-collector", "^param-collector"},
                                                        {"undo-count-max", "32"}})
                                                     .get()));
        io = registry("param-registry-io", {{"id", "ZLIO"},
                                            {"hierarchy", "plugin.modMain.io-params"},
                                            {"preset-naming", "Routing preset"}});
        master = registry("param-registry", {{"id", "v03a"},
                                             {"hierarchy", "plugin.modMain"},
                                             {"preset-naming", "Master preset"},
                                             {"is-master", "true"},
                                             {"file", "FactoryROM.cbf"},
                                             {"preset-name-param", "plugin.modMain.preset-name"}});
        collector->activate();
        param(kOutGain);
        param("plugin.modMain.bypass-enable");
    }
    void TearDown() override
    {
        CObject::destroy(uiRoot);
        uiRoot = nullptr;
        CObject::destroy(plugin);
        plugin = nullptr;
        InterfaceTest::TearDown();
        CResourceDirectory::shutdown();
    }

    static std::unique_ptr<CAttrMap> attrs(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        auto map = std::make_unique<CAttrMap>();
        for (const auto& [key, text] : list)
            map->get(key).setText(text);
        return map;
    }
    CAudioParamRegistry* registry(const char* name, std::initializer_list<std::pair<const char*, const char*>> list)
    {
        std::unique_ptr<CAttrMap> a = attrs(list);
        a->get("group-names-param").setText("plugin.modMain.io-params.group-names");
        a->get("def-name-remap").setText("plugin=audio");
        a->get("param-undo").setText("^interface-base");
        a->get("param-collector").setText("^param-collector");
        return dynamic_cast<CAudioParamRegistry*>(add(plugin, "audio:param-registry", name, a.get()));
    }

    // A client connector without a client: the test reads its queue.
    CParamInterfaceClientConnectorUni* addConnector()
    {
        const std::string i = std::to_string(clientsMade++);
        auto a = attrs({{"timer-tag", "ui:update-timer"},
                        {"base-connector", "plugin.interface-base-connector"},
                        {"fps", "40"}});
        return static_cast<CParamInterfaceClientConnectorUni*>(
            add(ui, "other:param-interface-client-connector-uni", ("connector" + i).c_str(), a.get()));
    }
    // A connector and a real interface client on it.
    CParamInterfaceClient* addInterfaceClient()
    {
        CParamInterfaceClientConnectorUni* connector = addConnector();
        auto a = attrs({{"client-connector", ("^" + connector->getName().toStdString()).c_str()}});
        return static_cast<CParamInterfaceClient*>(
            add(ui, "test:param-interface-client", ("iclient" + std::to_string(clientsMade)).c_str(), a.get()));
    }

    // Sends a raw client message; whether the base handled it.
    static bool send(CParamInterfaceClientConnectorUni* connector, CParamMessageWriter& message)
    {
        CBuffer bytes;
        message.finish(bytes);
        return connector->sendClientData(bytes);
    }
    // The base's error text for a raw message (empty: handled).
    std::string errorOf(CParamMessageWriter& message)
    {
        CBuffer bytes;
        message.finish(bytes);
        const CParamMessageReader reader(bytes.data(), bytes.size());
        CError* error = baseConnector->processClientData(reader);
        std::string text = error != nullptr ? CError::getText(error).toStdString() : std::string();
        CError::release(error);
        return text;
    }

    // The collector's parameter, with its definition when the shared tree
    // has one (as the process definitions give it); its first value of a
    // group.
    CAudioParam* param(const char* name)
    {
        CAudioParam* p = collector->getSharedParam(CString(name));
        p->resolveDefinition(master->getRemapRules(), nullptr, {});
        return p;
    }
    double value(const char* name, int32_t group = 0) { return audioValue(param(name), group); }
    // One value into one group of a float parameter, without undo.
    void setValue(const char* name, int32_t group, double v) { setAudioValues(param(name), group, {v}); }
    std::vector<std::string> history() { return undoHistory(*base); }
    void drain() { loop.advance(kTick); }

    CAudioParamCollector* collector = nullptr;
    EditLoggingBase* base = nullptr;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
};

// The instance with one bare connector, its queue emptied after set-up.
class OneConnectorTest : public InterfaceInstanceTest {
protected:
    void SetUp() override
    {
        InterfaceInstanceTest::SetUp();
        connector = addConnector();
        takeAll(0);
    }

    // A listen request `message` (name, listener id); whether it was handled.
    bool sendListen(const char* message, const char* name, uint32_t id)
    {
        CParamMessageWriter m(message);
        m.string(name).u32(id);
        return send(connector, m);
    }

    CParamInterfaceClientConnectorUni* connector = nullptr;
};

// Raw client messages, as the client writes them.
inline void writeChange(CParamMessageWriter& m, int32_t group, int32_t first, std::vector<double> values,
                        CAudioParamLayout layout = {1, ParamDataType::kFloat, false, false})
{
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = int32_t(values.size()) / layout.elementSize;
    change.layout = layout;
    change.values = values.data();
    m.change(change);
}

} // namespace zel::test
