#pragma once
// The audio side of one instance as the interface benchmarks build it from
// tags, outside any product data:
// - `CBenchSharedTree`: the shared object with one converter (at
//   "shared::audio.paramcvt.cvt") and the parameter definition "gain",
//   published as the shared object while it lives;
// - `CBenchAudioSide`: under an instance root, the audio environment, the
//   parameter collector and the interface base on a base connector.
// `makeChild` makes one object by tag with its attributes.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Other/CParamInterfaceBase.h"

#include <initializer_list>
#include <set>
#include <vector>

namespace zel::bench {

struct CBenchAttr {
    const char* name;
    const char* value;
};

inline CObject* makeChild(CObject* parent, const char* tag, const char* name, std::initializer_list<CBenchAttr> attrs)
{
    CAttrMap pending;
    for (const CBenchAttr& a : attrs)
        pending.get(a.name).setText(a.value);
    CObject* made = nullptr;
    CError::logAndRelease(parent->createChild(&made, CString(tag), CString(name), false, nullptr, &pending));
    return made;
}

// Registers a creator table once per process; the table lives as long.
inline void registerBenchClasses(const CCreatorRecord* table)
{
    static std::set<const CCreatorRecord*> done;
    if (done.insert(table).second)
        CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
}

inline const CCreatorRecord kBenchAudioClasses[] = {
    {"audio:param", &CAudioParamDef::create, &CAudioParamDef::bindClass},
    {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
    {"bench:param-interface-base", [] { return static_cast<CObject*>(new CParamInterfaceBase()); },
     &CParamInterfaceBase::bindClass},
    {"", nullptr, nullptr},
};

class CBenchSharedTree {
public:
    // The converter of class `converterTag` (registered from
    // `converterClasses` first) and the definition "gain" converted by it.
    CBenchSharedTree(const CCreatorRecord* converterClasses, const char* converterTag,
                     std::initializer_list<CBenchAttr> converterAttrs, std::initializer_list<CBenchAttr> gainAttrs)
    {
        registerBenchClasses(kBenchAudioClasses);
        registerBenchClasses(converterClasses);
        shared_ = CObject::createPlain();
        shared_->makeRoot(nullptr);
        CObject::setSharedObject(shared_);
        CObject* audio = makeChild(shared_, "core:object", "audio", {});
        CObject* paramcvt = makeChild(audio, "core:object", "paramcvt", {});
        makeChild(paramcvt, converterTag, "cvt", converterAttrs);
        gain_ = dynamic_cast<CAudioParamDef*>(makeChild(shared_, "audio:param", "gain", gainAttrs));
    }
    // Instances that use its definitions are gone before.
    ~CBenchSharedTree()
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared_);
    }
    CBenchSharedTree(const CBenchSharedTree&) = delete;
    CBenchSharedTree& operator=(const CBenchSharedTree&) = delete;

    const CAudioParamInfo* gainInfo() const { return gain_ != nullptr ? &gain_->getInfo() : nullptr; }

private:
    CObject* shared_ = nullptr;
    CAudioParamDef* gain_ = nullptr; // owned by the tree
};

class CBenchAudioSide {
public:
    CBenchAudioSide(CObject* root, const char* baseConnector)
    {
        registerBenchClasses(kBenchAudioClasses);
        objects_[0] = makeChild(root, "audio:audio-env", "audio-env", {});
        objects_[1] = makeChild(root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        collector = dynamic_cast<CAudioParamCollector*>(objects_[1]);
        objects_[2] = makeChild(root, "bench:param-interface-base", "interface-base",
                                {{"base-connector", baseConnector}, {"param-collector", "^param-collector"}});
    }
    ~CBenchAudioSide()
    {
        for (int i = 2; i >= 0; --i)
            if (objects_[i] != nullptr)
                CObject::destroy(objects_[i]);
    }
    CBenchAudioSide(const CBenchAudioSide&) = delete;
    CBenchAudioSide& operator=(const CBenchAudioSide&) = delete;

    // The collector's parameter of that name with the definition set; null
    // without a definition.
    CAudioParam* param(const char* name, const CAudioParamInfo* info)
    {
        if (collector == nullptr || info == nullptr)
            return nullptr;
        CAudioParam* p = collector->getSharedParam(CString(name));
        p->setDefinition(*info, nullptr, {});
        return p;
    }
    // The audio thread's chunk step: the pending changes taken and freed.
    void takeChanges()
    {
        if (collector == nullptr)
            return;
        if (CAudioParamChangeList* taken = collector->takeChanges())
            CAudioParamCollector::freeChangeList(taken);
    }

    CAudioParamCollector* collector = nullptr;

private:
    CObject* objects_[3] = {}; // environment, collector, interface base
};

} // namespace zel::bench
