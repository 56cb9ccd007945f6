#pragma once
// An instance for runtime-parameter and collector tests: the shared parameter
// tree (ParamTestTree) with definitions under "params", and an instance root
// "plugin" holding "audio-env" and "param-collector" as the instance template
// makes them. Helpers define parameters, record change notices, bind
// consumers and run the audio thread's chunk step.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRegistryHooks.h"
#include "ParamStorageFixture.h"

#include "support/AudioInstance.h"
#include "support/ClassRegistration.h"
#include "support/ParamTestTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// A registry as the collector and the parameters see it: claims names below
// its prefix and records what it is asked.
class FakeRegistry : public CObject, public CAudioParamRegistryHooks {
public:
    static CObject* create() { return new FakeRegistry(); }

    bool offerParam(const CString& fullName, CAudioParam* param) override
    {
        (void)param;
        offered.push_back(fullName.toStdString());
        if (askLog != nullptr)
            askLog->push_back(getName().toStdString());
        return fullName.length() > prefix.length() && fullName.startsWith(prefix);
    }
    bool isEnumeratedRegistry() const override { return enumerated; }
    uint32_t hierarchyPrefixLength() const override { return prefix.length(); }
    const CString& registryFullName() const override { return getFullName(); }
    void applyInitialProgram() override { ++activations; }
    void onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeOptions& options) override
    {
        if (onSelector)
            onSelector(change, options);
    }
    CAudioParam* presetNameParam() const override { return presetName; }
    bool isGlobalParamStorable() const override { return globalStorable; }

    CString prefix;
    bool enumerated = false;
    bool globalStorable = false;
    CAudioParam* presetName = nullptr;
    int activations = 0;
    std::vector<std::string> offered;
    // Shared by several registries: who was asked, in order.
    std::vector<std::string>* askLog = nullptr;
    std::function<void(const CAudioParamChange&, const CAudioParamChangeOptions&)> onSelector;
};

// One change notice as a listener saw it.
struct Notice {
    int32_t group;
    int32_t first;
    int32_t count;
    bool setCount;
    std::vector<double> values;
    std::vector<std::string> texts;
    const void* originator;
};

// Records every change notice of one parameter.
class NoticeRecorder : public CUpdateListener {
public:
    NoticeRecorder(CAudioParamCollector* collector, CAudioParam* param)
    {
        CUpdateNotifier::addListener(this, collector, intptr_t(param));
    }
    ~NoticeRecorder() override { CUpdateNotifier::addListener(this, nullptr, 0); }

    void update(const CUpdateRecord* record) override
    {
        const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
        const CAudioParamChange& c = notice->change;
        Notice n{c.group, c.firstElement, c.elementCount, c.setCount, {}, {}, c.originator};
        const int32_t doubles = c.elementCount * c.layout.elementSize;
        if (c.values != nullptr)
            n.values.assign(c.values, c.values + doubles);
        if (c.layout.holdsItems() && c.items != nullptr)
            for (double id : n.values)
                n.texts.push_back(c.items->getString(CAudioParamData::idFromValue(id)).toStdString());
        notices.push_back(n);
        if (onNotice)
            onNotice(*notice);
    }

    std::vector<Notice> notices;
    std::function<void(const CAudioParamChangeNotice&)> onNotice;
};

// A consumer of a parameter's audio-side values.
struct Consumer {
    const CAudioParamStorage* values = nullptr;
    uint8_t changed = 0;
    uint32_t groupBits = 0;
    CAudioParam::CBinding* binding = nullptr;

    void clear()
    {
        changed = 0;
        groupBits = 0;
    }
};

// The instance's classes (support/AudioInstance.h) and the fake registry.
inline void registerInstanceClasses()
{
    registerAudioInstanceClasses();
    static const CCreatorRecord kClasses[] = {
        {"test:registry", &FakeRegistry::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    registerMissingClasses(kClasses);
}

class ParamInstance : public ParamTestTree {
protected:
    void SetUp() override
    {
        ParamTestTree::SetUp();
        registerInstanceClasses();
        plugin = CObject::createPlain();
        plugin->makeRoot(nullptr);
        CObject* made = nullptr;
        EXPECT_OK(create(plugin, "audio:audio-env", "audio-env", {}, &made));
        env = dynamic_cast<CAudioEnv*>(made);
        EXPECT_OK(create(plugin, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, &made));
        collector = dynamic_cast<CAudioParamCollector*>(made);
        ASSERT_NE(env, nullptr);
        ASSERT_NE(collector, nullptr);
    }
    void TearDown() override
    {
        recorders.clear();
        CObject::destroy(plugin);
        ParamTestTree::TearDown();
    }

    // A definition under "params" (its init must succeed); its record.
    const CAudioParamInfo& define(const char* name, const Attrs& attrs)
    {
        CObject* made = nullptr;
        EXPECT_OK(create(params, "audio:param", name, attrs, &made));
        return dynamic_cast<CAudioParamDef*>(made)->getInfo();
    }
    // A float parameter of one component in [0, 100].
    const CAudioParamInfo& defineFloat(const char* name, const char* defValues, const Attrs& more = {})
    {
        return defineFloatIn(params, name, defValues, more);
    }
    const CAudioParamInfo& defineString(const char* name, const char* defValues, const Attrs& more = {})
    {
        Attrs attrs = {{"element-size", "1"},
                       {"data-type", "string"},
                       {"converter", "shared::audio.paramcvt.text"},
                       {"def-values", defValues}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        return define(name, attrs);
    }

    // The collector's parameter of that name with the definition set.
    CAudioParam* param(const char* name, const CAudioParamInfo& info)
    {
        CAudioParam* p = collector->getSharedParam(CString(name));
        p->setDefinition(info, nullptr, {});
        return p;
    }

    NoticeRecorder& record(CAudioParam* p)
    {
        recorders.push_back(std::make_unique<NoticeRecorder>(collector, p));
        return *recorders.back();
    }

    void bind(Consumer& consumer, CAudioParam* p, int32_t group, int32_t element)
    {
        consumer.binding = p->addBinding(&consumer.values, &consumer.changed, &consumer.groupBits, group, element);
    }

    // The audio thread's chunk step; the number of changes applied.
    int runChunk()
    {
        CAudioParamChangeList* taken = collector->takeChanges();
        if (taken == nullptr)
            return 0;
        int n = 0;
        for (auto* node = taken->first(); node != nullptr; node = node->next)
            ++n;
        collector->applyChanges(*taken);
        CAudioParamCollector::freeChangeList(taken);
        return n;
    }

    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    std::vector<std::unique_ptr<NoticeRecorder>> recorders;
};

// The number of nodes of a list (0 for null).
inline int nodeCount(const CAudioParamChangeList* list)
{
    int n = 0;
    for (auto* node = list ? list->first() : nullptr; node != nullptr; node = node->next)
        ++n;
    return n;
}

} // namespace zel::test
