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
    registerMissingClasses(kClasses);
}

// One instance root; destroyed with the record.
class AudioInstance {
public:
    AudioInstance();
    virtual ~AudioInstance();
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

    void SetUp() override;
    // After the instances are gone: the process-wide export slot table too.
    void TearDown() override;

    // Builds the root of `i` with its environment, parameter collector and
    // viz collector (`vizAttrs` beyond "env" and "param-collector").
    static void buildInstance(AudioInstance& i, const Attrs& vizAttrs = {});
    std::unique_ptr<AudioInstance> makeInstance(const Attrs& vizAttrs = {});

    CAudioParamDef* enableDef = nullptr;
};

} // namespace zel::test
