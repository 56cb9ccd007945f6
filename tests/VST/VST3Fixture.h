#pragma once
// The VST3 effect as a host holds it, in process: the application started
// from the product's definition (as loading the module starts it), one
// effect created, initialised with a host context and given a component
// handler that records what the plug-in reports. The effect records the
// parameter events it applies.

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"

#include <gtest/gtest.h>

#include <vector>

namespace zel::test {

class CRecordingEffect : public CAudioWrapperVST3 {
public:
    void onParamChangeEvent(const CEvent& event) override
    {
        applied.push_back(event);
        CAudioWrapperVST3::onParamChangeEvent(event);
    }
    std::vector<CEvent> applied;
};

class VST3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CApplication::staticInit(productDefinition());
        CResourceDirectory::registerDirectory(zelProductResources);
    }

    void SetUp() override
    {
        effect = new CRecordingEffect;
        ASSERT_EQ(effect->initialize(&host), Steinberg::kResultOk);
        effect->setComponentHandler(&handler);
    }

    void TearDown() override
    {
        effect->terminate();
        effect->release();
    }

    // Set-up at 48 kHz, 32-bit, blocks of up to 1024, processing on.
    void startProcessing(bool is64Bit = false)
    {
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime,
                                           is64Bit ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32, 1024,
                                           48000.0};
        ASSERT_EQ(effect->setupProcessing(setup), Steinberg::kResultOk);
        ASSERT_EQ(effect->setProcessing(true), Steinberg::kResultOk);
    }

    vst3host::CHostApplication host;
    vst3host::CComponentHandler handler; // outlives the effect, which holds it
    CRecordingEffect* effect = nullptr;
};

} // namespace zel::test
