#pragma once
// Instances for the parameter-registry tests, built as the instance template
// of the product builds them: under the root a "plugin" object holding
// "audio-env", "param-collector", an undo history as "interface-base" and the
// product's five registries with their attributes, on the product's shared
// tree ("SharedData.xml" from the built-in resources, so the factory bank,
// the mode lists and the definitions the presets name are the product's).
// The parameters come into being as the process definitions would make them:
// when a preset names them, or through `param`, which gives them their
// definition by the registries' rule "plugin=audio".
//
// The records they work with: RegistryRecords.h.

#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "ParamInstance.h"
#include "ProductResources.h"
#include "RegistryRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// An undo history that counts its history notifications, as the audio-side
// interface derives from it.
class RegistryUndo : public CAudioParamUndo {
public:
    static CObject* create() { return new RegistryUndo(); }
    void onHistoryChanged() override { ++changes; }
    int changes = 0;
};

// Records the registry change notifications (key 0) and their sources.
class RegistryWatcher : public CUpdateListener {
public:
    explicit RegistryWatcher(CAudioParamRegistry* registry) { CUpdateNotifier::addListener(this, registry, 0); }
    ~RegistryWatcher() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override { sources.push_back(record != nullptr ? record->sender : nullptr); }
    std::vector<const void*> sources;
};

struct RegistryInstanceOptions {
    // The master's "file"; the built-in factory bank by default.
    std::string masterFile = "FactoryROM.cbf";
    // The collector's activation (which applies program 0).
    bool activate = true;
    // The registries made besides the master (all of the product's).
    bool otherRegistries = true;
};

// One instance; destroyed with the fixture.
struct Instance {
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    RegistryUndo* undo = nullptr;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
    CAudioParamRegistry* uicolor = nullptr;
    CAudioParamRegistry* verevuro = nullptr;
    CAudioParamRegistry* satfn = nullptr;

    // A parameter by its name below "plugin.modMain.", with its definition.
    CAudioParam* param(const std::string& key) const
    {
        CAudioParam* p = collector->getSharedParam(CString(("plugin.modMain." + key).c_str()));
        CAudioParamRemapRules rules;
        CAudioParamRemapRule* rule = rules.add();
        rule->from = "plugin";
        rule->to = "audio";
        p->resolveDefinition(rules, nullptr, {});
        return p;
    }
    // Component 0 of an element of group 0.
    double value(const std::string& key, int32_t element = 0) const
    {
        CAudioParam* p = param(key);
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        return p->currentValues().value(0, element, 0);
    }
    double defaultValue(const std::string& key, int32_t element = 0) const
    {
        CAudioParam* p = param(key);
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        return p->defaultValues().value(0, element, 0);
    }
    // The fallback default (default vector 0) of the current values.
    double fallback(const std::string& key) const
    {
        CAudioParam* p = param(key);
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        return p->currentValues().defaults()[0];
    }
    std::string text(const std::string& key, int32_t element = 0) const
    {
        CAudioParam* p = param(key);
        CAudioParamLock guard;
        acquireParamLock(guard, p, nullptr);
        return p->getString(0, element).toStdString();
    }
    // An editor edit: one element of group 0, noted in a record of its own.
    void edit(const std::string& key, int32_t element, double plain, const char* title = "Edit") const
    {
        CAudioParam* p = param(key);
        auto* record = new CAudioParamUndoRecord(CString(title));
        CAudioParamChange change;
        change.group = 0;
        change.firstElement = element;
        change.elementCount = 1;
        change.layout = p->getDefinition()->getLayout();
        change.values = &plain;
        p->setValues(change, nullptr, {record, nullptr, false});
        undo->submit(record);
    }
    // The undo history: "Undo history start", the titles, then "@<position>".
    std::vector<std::string> history() const
    {
        CStringArray titles;
        uint32_t position = 0;
        undo->getHistory(titles, position);
        std::vector<std::string> out;
        for (const CString& t : titles)
            out.push_back(t.toStdString());
        out.push_back("@" + std::to_string(position));
        return out;
    }
    std::vector<std::string> programNames() const
    {
        CStringArray names;
        int32_t current = 0;
        master->getProgramNames(false, names, current);
        std::vector<std::string> out;
        for (const CString& n : names)
            out.push_back(n.toStdString());
        out.push_back("@" + std::to_string(current));
        return out;
    }
    // The stored values of the master as a preset captures them (not into
    // a program).
    std::string capture(CAudioParamRegistry* registry = nullptr) const
    {
        CAudioPreset preset;
        (registry != nullptr ? registry : master)->capturePreset(preset, CAudioParam::kAllGroups);
        return asString(presetBytes(preset));
    }
    // Every default value of the parameters a capture lists.
    std::string defaults() const
    {
        CAudioPreset preset;
        master->capturePreset(preset, CAudioParam::kAllGroups);
        std::string out;
        for (const CAudioPresetValues::CEntry entry : preset.values) {
            CAudioParam* p = master->findParam(entry.key());
            CAudioParamLock guard;
            acquireParamLock(guard, p, nullptr);
            CBuffer bytes;
            CError::logAndRelease(CAudioParamValueBytes::write(bytes, CString("d"), p->defaultValues()));
            out += entry.key().toStdString() + "=" + asString(bytes) + ";";
        }
        return out;
    }
    // The changes waiting for the audio thread, applied as its chunk step
    // applies them; how many.
    int runChunk() const
    {
        CAudioParamChangeList* taken = collector->takeChanges();
        const int n = nodeCount(taken);
        if (taken != nullptr)
            collector->applyChanges(*taken);
        CAudioParamCollector::freeChangeList(taken);
        return n;
    }
    // Everything a failed operation must leave alone: the history, the
    // program names, the stored values and their defaults.
    std::vector<std::string> state() const
    {
        std::vector<std::string> out = history();
        for (const std::string& n : programNames())
            out.push_back(n);
        out.push_back(capture());
        out.push_back(defaults());
        return out;
    }
};

inline void registerRegistryClasses()
{
    registerParamClasses();
    registerInstanceClasses();
    static const CCreatorRecord kRegistry[] = {
        {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    static const CCreatorRecord kUndo[] = {
        {"test:registry-undo", &RegistryUndo::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    static const bool registered = [] {
        CError::logAndRelease(CClassRegistry::instance().registerCreators(kRegistry));
        CError::logAndRelease(CClassRegistry::instance().registerCreators(kUndo));
        return true;
    }();
    (void)registered;
}

// Uses the parameter tree's helpers, not its tree: the shared tree is the
// product's.
class RegistryInstance : public ParamTestTree {
protected:
    void SetUp() override
    {
        registerRegistryClasses();
        if (CAppData::local() == nullptr)
            CAppData::startup("Kestrelin", "Audio Plug-Ins", "ZDR-330");
        CResourceDirectory::registerDirectory(zelProductResources);
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        ASSERT_NE(blob, nullptr);
        ASSERT_OK(CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true));
    }
    void TearDown() override
    {
        for (auto& instance : instances_)
            CObject::destroy(instance->root);
        instances_.clear();
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
        CResourceDirectory::shutdown();
    }

    static CObject* child(CObject* parent, const char* tag, const char* name, const Attrs& attrs)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(parent, tag, name, attrs, &made));
        return made;
    }
    static CAudioParamRegistry* registry(CObject* plugin, const char* name, Attrs attrs)
    {
        attrs.insert(attrs.end(), {{"group-names-param", "plugin.modMain.io-params.group-names"},
                                   {"def-name-remap", "plugin=audio"},
                                   {"param-undo", "^interface-base"},
                                   {"param-collector", "^param-collector"}});
        return dynamic_cast<CAudioParamRegistry*>(child(plugin, "audio:param-registry", name, attrs));
    }

    // The product's instance: its five registries, in the template's order.
    Instance& makeInstance(const RegistryInstanceOptions& options = {})
    {
        auto instance = std::make_unique<Instance>();
        Instance& in = *instance;
        in.root = CObject::createPlain();
        in.root->makeRoot(nullptr);
        instances_.push_back(std::move(instance));
        EXPECT_OK(in.root->addChild(&in.plugin, CString("core:object"), CString("plugin"), false));
        child(in.plugin, "audio:audio-env", "audio-env", {});
        in.collector = dynamic_cast<CAudioParamCollector*>(
            child(in.plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}));
        in.undo = dynamic_cast<RegistryUndo*>(
            child(in.plugin, "test:registry-undo", "interface-base", {{"undo-count-max", "32"}}));
        in.undo->setCollector(in.collector);
        if (options.otherRegistries)
            in.io = registry(in.plugin, "param-registry-io",
                             {{"id", "ZLIO"}, {"hierarchy", "plugin.modMain.io-params"},
                              {"preset-naming", "Routing preset"}});
        in.master = registry(in.plugin, "param-registry",
                             {{"id", "v03a"}, {"hierarchy", "plugin.modMain"}, {"preset-naming", "Master preset"},
                              {"is-master", "true"}, {"file", options.masterFile.c_str()},
                              {"preset-name-param", "plugin.modMain.preset-name"}});
        if (options.otherRegistries) {
            in.uicolor = registry(in.plugin, "param-registry-uicolor",
                                  {{"id", "ZLUS"}, {"hierarchy", "plugin.modMain.uicolor-params"},
                                   {"preset-naming", "UI color preset"},
                                   {"preset-name-param", "plugin.modMain.uicolor-params.mode-name"},
                                   {"is-global-param-storable", "true"}});
            in.verevuro = registry(in.plugin, "param-registry-verevuro",
                                   {{"id", "ZLMT"}, {"hierarchy", "plugin.modMain.modZDR33.verevuro-params"},
                                    {"preset-naming", "VereVuro mode preset"},
                                    {"preset-name-param", "plugin.modMain.modZDR33.verevuro-params.mode-name"},
                                    {"is-enumerated", "true"}, {"store-name", "verevuro-presets"}});
            in.satfn = registry(in.plugin, "param-registry-satfn",
                                {{"id", "ZLFN"}, {"hierarchy", "plugin.modMain.modZDR33.satfn-params"},
                                 {"preset-naming", "Fennix mode preset"},
                                 {"preset-name-param", "plugin.modMain.modZDR33.satfn-params.mode-name"},
                                 {"is-enumerated", "true"}, {"store-name", "satfn-presets"}});
        }
        if (options.activate)
            in.collector->activate();
        in.runChunk();
        return in;
    }

    // Activates preset bytes as host state or a preset file does.
    static CError* activate(CAudioParamRegistry* registry, const CBuffer& bytes, bool persistent = false,
                            int32_t group = CAudioParam::kAllGroups)
    {
        CMemoryReader in(bytes.data(), bytes.size());
        return registry->activatePreset(in, persistent, group);
    }
    static CError* activateBank(CAudioParamRegistry* registry, const CBuffer& bytes, bool persistent = false)
    {
        CMemoryReader in(bytes.data(), bytes.size());
        return registry->activateBank(in, persistent);
    }
    // What `acquirePreset` / `acquireBank` write.
    static CBuffer acquire(CAudioParamRegistry* registry, bool factory, int32_t index,
                           int32_t group = CAudioParam::kAllGroups)
    {
        CWriteSeqBuffer out;
        EXPECT_OK(registry->acquirePreset(factory, index, group, out));
        CBuffer bytes;
        out.detachData(bytes);
        return bytes;
    }
    static CBuffer acquireBank(CAudioParamRegistry* registry, bool factory)
    {
        CWriteSeqBuffer out;
        EXPECT_OK(registry->acquireBank(factory, out));
        CBuffer bytes;
        out.detachData(bytes);
        return bytes;
    }

private:
    std::vector<std::unique_ptr<Instance>> instances_;
};

} // namespace zel::test
