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
    registerClassesOnce(kClasses);
}

class ParamTestTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerParamClasses();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        audio = addPlain(shared, "audio");
        paramcvt = addPlain(audio, "paramcvt");
        // As the product declares them.
        product("audio:cvt-gain", "gain",
                {{"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"decimals", "1"}, {"label", "dB"}});
        product("audio:cvt-freq", "freq", {{"scale-power", "1.0"}, {"scale-threshold", "-1.0"}, {"label", "Hz"}});
        product("audio:cvt-bw", "bw", {{"label", "Oct"}});
        product("audio:cvt-ratio", "ratio", {{"decimals", "2"}});
        product("audio:cvt-text", "text", {{"is-discrete", "true"}});
        product("audio:cvt-real", "real", {{"decimals", "2"}});
        product("audio:cvt-percent", "percent", {{"label", "%"}});
        product("audio:cvt-time", "time", {{"scale", "0.001"}, {"label", "ms"}});
        product("audio:cvt-enum", "enum", {{"is-discrete", "true"}});
        product("audio:cvt-enum", "enum-enable",
                {{"is-discrete", "true"}, {"is-boolean", "true"}, {"state-names", "Off;On"}});
        params = addPlain(shared, "params");
    }
    void TearDown() override
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    CObject* addPlain(CObject* parent, const char* name)
    {
        CObject* child = nullptr;
        EXPECT_OK(parent->addChild(&child, CString("core:object"), CString(name), false));
        return child;
    }

    // Creates a child by tag with its attributes pending (as the loader does)
    // and runs its three stages; the error of the first failing stage, or
    // null. The child stays in the tree either way.
    static CError* create(CObject* parent, const char* tag, const char* name, const Attrs& attrs,
                          CObject** out = nullptr)
    {
        CObject* child = nullptr;
        if (CError* err = parent->addChild(&child, CString(tag), CString(name), false))
            return err;
        if (out != nullptr)
            *out = child;
        return runStages(child, attrs);
    }
    // The three stages of an added child (whose own children may be added
    // first) with its attributes pending; the error of the first failing
    // stage, or null.
    static CError* runStages(CObject* child, const Attrs& attrs)
    {
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        child->setPendingAttributes(&pending);
        CError* err = child->init();
        child->setPendingAttributes(nullptr);
        err = err ? err : child->postInit();
        err = err ? err : child->initChilds();
        return err;
    }

    void product(const char* tag, const char* name, const Attrs& attrs)
    {
        EXPECT_OK(create(paramcvt, tag, name, attrs));
    }

    // A converter of the tree by its short name under "audio.paramcvt".
    CAudioParamConverter* converter(const char* name)
    {
        return dynamic_cast<CAudioParamConverter*>(paramcvt->findChild(CString(name)));
    }

    // A further converter under "audio.paramcvt"; null when its init failed.
    CAudioParamConverter* makeConverter(const char* tag, const char* name, const Attrs& attrs)
    {
        CObject* made = nullptr;
        CError* err = create(paramcvt, tag, name, attrs, &made);
        EXPECT_EQ(err, nullptr) << errorText(err);
        CError::release(err);
        return dynamic_cast<CAudioParamConverter*>(made);
    }

    // A definition "audio:param" under `parent` (its init must succeed) of a
    // float parameter of one component in [0, 100], text the plain value;
    // its record.
    const CAudioParamInfo& defineFloatIn(CObject* parent, const char* name, const char* defValues,
                                         const Attrs& more = {})
    {
        Attrs attrs = {{"element-size", "1"},
                       {"converter", "shared::audio.paramcvt.real"},
                       {"min-values", "0"},
                       {"max-values", "100"},
                       {"def-values", defValues}};
        attrs.insert(attrs.end(), more.begin(), more.end());
        CObject* made = nullptr;
        EXPECT_OK(create(parent, "audio:param", name, attrs, &made));
        return dynamic_cast<CAudioParamDef*>(made)->getInfo();
    }

    // A one-component float record over [min, max] converted by `c`.
    static std::unique_ptr<CAudioParamInfo> record(CAudioParamConverter* c, double min, double max)
    {
        auto info = std::make_unique<CAudioParamInfo>();
        info->elementSize = 1;
        info->converters.add(c);
        info->minValues.add(min);
        info->maxValues.add(max);
        return info;
    }

    LogCapture log;
    CObject* shared = nullptr;
    CObject* audio = nullptr;
    CObject* paramcvt = nullptr;
    CObject* params = nullptr;
};

} // namespace zel::test
