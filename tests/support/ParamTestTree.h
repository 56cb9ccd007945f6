#pragma once
// A shared object for parameter tests (the audio, interface and editor
// suites): the converter classes and "audio:param" registered, and the
// product's ten converters under "audio.paramcvt" (so the paths
// "shared::audio.paramcvt.<name>" resolve), plus helpers that make
// further converters, definitions and description records.

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using Attrs = std::vector<std::pair<const char*, const char*>>;

inline void registerParamClasses()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:cvt-bw", &CAudioParamConverterBW::create, &CAudioParamConverterBW::bindClass},
        {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::bindClass},
        {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CAudioParamConverterFreq::bindClass},
        {"audio:cvt-gain", &CAudioParamConverterGain::create, &CAudioParamConverterGain::bindClass},
        {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CAudioParamConverterPercent::bindClass},
        {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CAudioParamConverterRatio::bindClass},
        {"audio:cvt-real", &CAudioParamConverterReal::create, &CAudioParamConverterReal::bindClass},
        {"audio:cvt-text", &CAudioParamConverterText::create, &CAudioParamConverterText::bindClass},
        {"audio:cvt-time", &CAudioParamConverterTime::create, &CAudioParamConverterTime::bindClass},
        {"audio:param", &CAudioParamDef::create, &CAudioParamDef::bindClass},
        {"", nullptr, nullptr},
    };
    registerMissingClasses(kClasses);
}

class ParamTestTree : public ::testing::Test {
protected:
    ParamTestTree();
    ~ParamTestTree() override;

    void SetUp() override;
    void TearDown() override;

    CObject* addPlain(CObject* parent, const char* name);

    // Creates a child by tag with its attributes pending (as the loader does)
    // and runs its three stages; the error of the first failing stage, or
    // null. The child stays in the tree either way.
    static CError* create(CObject* parent, const char* tag, const char* name, const Attrs& attrs,
                          CObject** out = nullptr);
    // The three stages of an added child (whose own children may be added
    // first) with its attributes pending; the error of the first failing
    // stage, or null.
    static CError* runStages(CObject* child, const Attrs& attrs);

    void product(const char* tag, const char* name, const Attrs& attrs);

    // A converter of the tree by its short name under "audio.paramcvt".
    CAudioParamConverter* converter(const char* name);

    // A further converter under "audio.paramcvt"; null when its init failed.
    CAudioParamConverter* makeConverter(const char* tag, const char* name, const Attrs& attrs);

    // A definition "audio:param" under `parent` (its init must succeed) of a
    // float parameter of one component in [0, 100], text the plain value;
    // its record.
    const CAudioParamInfo& defineFloatIn(CObject* parent, const char* name, const char* defValues,
                                         const Attrs& more = {});

    // A one-component float record over [min, max] converted by `c`.
    static std::unique_ptr<CAudioParamInfo> record(CAudioParamConverter* c, double min, double max);

    LogCapture log;
    CObject* shared = nullptr;
    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    CObject* params = nullptr;
};

} // namespace zel::test
