#pragma once
// Instance roots as the instance template makes them, for the suites that
// need the audio side of one or more instances: each root holds
// "audio-env", "param-collector" and "viz-collector". The shared tree is
// ParamTestTree's with the viz collector's enable definition
// "audio.param-enable-viz" as the product declares it.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CVizExportTable.h"
#include "Core/CObject.h"
#include "support/ClassRegistration.h"
#include "support/ParamTestTree.h"
#include "support/ZelTest.h"

#include <memory>

namespace zel::test {

inline void registerAudioInstanceClasses()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:audio-env", &CAudioEnv::create, &CObject::bindClass},
        {"audio:param-collector", &CAudioParamCollector::create, &CObject::bindClass},
        {"audio:viz-collector", &CAudioVizCollector::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    registerClassesOnce(kClasses);
}

// One instance root; destroyed with the record.
class AudioInstance {
public:
    AudioInstance() = default;
    virtual ~AudioInstance() { CObject::destroy(root); }
    AudioInstance(const AudioInstance&) = delete;
    AudioInstance& operator=(const AudioInstance&) = delete;

    // The parameter of that full name (created when absent).
    CAudioParam* param(const char* name) { return params->getSharedParam(CString(name)); }

    CObject* root = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;
};

// The shared tree; instances are made by the test.
class AudioInstanceTree : public ParamTestTree {
protected:
    using Instance = AudioInstance;

    void SetUp() override
    {
        ParamTestTree::SetUp();
        registerAudioInstanceClasses();
        CObject* made = nullptr;
        EXPECT_OK(create(audio, "audio:param", "param-enable-viz",
                         {{"element-size", "1"},
                          {"is-storable", "false"},
                          {"is-global", "true"},
                          {"min-values", "0"},
                          {"max-values", "1"},
                          {"def-values", "0"},
                          {"is-single-group", "true"},
                          {"is-single-element", "true"},
                          {"converter", "shared::audio.paramcvt.enum-enable"}},
                         &made));
        enableDef = dynamic_cast<CAudioParamDef*>(made);
        ASSERT_NE(enableDef, nullptr);
    }
    // After the instances are gone: the process-wide export slot table too.
    void TearDown() override
    {
        shutdownVizExportTable();
        ParamTestTree::TearDown();
    }

    // Builds the root of `i` with its environment, parameter collector and
    // viz collector (`vizAttrs` beyond "env" and "param-collector").
    static void buildInstance(AudioInstance& i, const Attrs& vizAttrs = {})
    {
        i.root = CObject::createPlain();
        i.root->makeRoot(nullptr);
        CObject* object = nullptr;
        EXPECT_OK(create(i.root, "audio:audio-env", "audio-env", {}, &object));
        i.env = dynamic_cast<CAudioEnv*>(object);
        EXPECT_OK(create(i.root, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, &object));
        i.params = dynamic_cast<CAudioParamCollector*>(object);
        Attrs attrs = {{"env", "^audio-env"}, {"param-collector", "^param-collector"}};
        attrs.insert(attrs.end(), vizAttrs.begin(), vizAttrs.end());
        EXPECT_OK(create(i.root, "audio:viz-collector", "viz-collector", attrs, &object));
        i.viz = dynamic_cast<CAudioVizCollector*>(object);
    }
    std::unique_ptr<AudioInstance> makeInstance(const Attrs& vizAttrs = {})
    {
        auto made = std::make_unique<AudioInstance>();
        buildInstance(*made, vizAttrs);
        return made;
    }

    CAudioParamDef* enableDef = nullptr;
};

} // namespace zel::test
