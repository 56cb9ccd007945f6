#pragma once
// The plug-in factory that a VST3 host asks for the module's classes
// (IPluginFactory, ...2, ...3). Debian's copy of the SDK lacks the SDK's own
// helper; this one holds the factory information and a list of registered
// classes, each with its creation function. `createInstance` creates the
// object, asks it for the interface the host wants and drops the creation
// reference, so the host ends up with the only reference (or nothing, when
// the object lacks the interface). Texts are copied into the records at
// their fixed sizes, cut where too long.
// Main thread only (the host calls the factory from its main thread).

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <vector>

namespace Steinberg {

class CPluginFactory : public IPluginFactory3 {
public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // Adds a class; false for a null record or function, or a class
    // identifier that is registered already.
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const TUID classId) const;

    // --- FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;
    // Takes a reference only while the object is still referenced: false
    // once the last release has begun (the object is being destroyed).
    bool tryAddRef();

    // --- IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;

    // --- IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;

    // --- IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    const ClassEntry* findClass(const char* classId) const;
    const ClassEntry* entryAt(int32 index) const;

    std::atomic<uint32> refCount_{1};
    PFactoryInfo factoryInfo_;
    std::vector<ClassEntry> classes_;
    FUnknown* hostContext_ = nullptr; // owned reference
};

} // namespace Steinberg
