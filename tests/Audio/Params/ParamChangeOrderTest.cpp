// The order of immediate and queued changes of one parameter on its way to the
// audio side: a graph whose global parameter is derived by a parameter filter
// while the graph is built (written straight into the audio-side values)
// after the parameter's definition queued its defaults must keep the derived
// value once the queued changes are applied.
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/GraphTestKit.h"
#include "Audio/Modules/CModGain.h"
#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "graph-runner/CGraphRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr int32_t kFrames = 64;

// One record at a time: a tag another suite registered already keeps its
// class (the same one).
void registerOrderClasses()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:param-alloc", &CAudioParamAllocDef::create, &CObject::bindClass},
        {"audio:modGain", &CModGainDef::create, &CObject::bindClass},
        {"audio:param-filter-fixedag", &CAudioParamFilterFixedAGDef::create, &CObject::bindClass},
    };
    registerMissingClasses(kClasses);
}

class ParamChangeOrder : public GraphInstance {
protected:
    void SetUp() override
    {
        GraphInstance::SetUp();
        registerOrderClasses();
    }

    // A definition whose children `fill` makes before the definition files
    // them (as the loader runs the stages).
    CObject* staged(CObject* parent, const char* tag, const char* name, const Attrs& attrs,
                    const std::function<void(CObject*)>& fill)
    {
        CObject* made = nullptr;
        EXPECT_OK(parent->addChild(&made, CString(tag), CString(name), false));
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        made->setPendingAttributes(&pending);
        EXPECT_OK(made->init());
        made->setPendingAttributes(nullptr);
        EXPECT_OK(made->postInit());
        fill(made);
        EXPECT_OK(made->initChilds());
        return made;
    }

    static Attrs floatParam(const char* defValues, bool global)
    {
        return {{"element-size", "1"},          {"converter", "shared::audio.paramcvt.real"},
                {"min-values", "0"},            {"max-values", "100"},
                {"def-values", defValues},      {"is-global", global ? "true" : "false"}};
    }

    // "graphs.order": the input through a gain stage "pre" whose gain is
    // remapped to the process's global "ingain", which a fixed-gain filter
    // derives from "band" and "outgain": ingain = outgain x band^-0.5, 0.5
    // for the defaults.
    void defineGraph()
    {
        staged(graphs, "audio:process-def", "order", {{"bypass-state-id", "-1"}}, [&](CObject* def) {
            EXPECT_OK(create(def, "audio:param", "band", floatParam("4", true)));
            EXPECT_OK(create(def, "audio:param", "outgain", floatParam("1", true)));
            EXPECT_OK(create(def, "audio:param", "ingain", floatParam("1", true)));
            EXPECT_OK(create(def, "audio:param-filter-fixedag", "derive",
                             {{"src", "band,outgain"}, {"dst", "ingain"}, {"coeffs", "-0.5"}}));
            staged(def, "audio:modGain", "pre",
                   {{"xfade-length", "0.015"}, {"is-smooth-update", "false"}, {"bypass-state-id", "-1"}},
                   [&](CObject* gain) {
                       EXPECT_OK(create(gain, "audio:param-alloc", "alloc", {{"param-name", "gain"}, {"index", "0"}}));
                       EXPECT_OK(create(gain, "audio:param", "gain", floatParam("1", false)));
                   });
            EXPECT_OK(create(def, "audio:param-remap", "remap", {{"orig", "pre.gain"}, {"new", "ingain"}}));
            EXPECT_OK(create(def, "audio:process-link", "in", {{"src", "*"}, {"dst", "pre"}}));
            EXPECT_OK(create(def, "audio:process-link", "out", {{"src", "pre"}, {"dst", "*"}}));
        });
    }
};

TEST_F(ParamChangeOrder, ValueDerivedWhileTheGraphIsBuiltOutlivesTheQueuedDefaults)
{
    defineGraph();
    CGraphRunner runner;
    CGraphRunner::COptions options;
    options.definition = CString("graphs.order");
    options.processPath = CString("plugin.order");
    options.outputDefinition = CString("graphs.none"); // the plain output process
    options.blockFrames = kFrames;
    ASSERT_OK(runner.build(options));
    const CAudioParam* ingain = runner.getCollector()->getSharedParam(CString("plugin.order.ingain"));
    ASSERT_EQ(ingain->currentValues().value(0, 0, 0), 0.5) << "the filter derives the gain stage's factor";

    const std::vector<double> ones(size_t(kFrames) * 2, 1.0);
    std::vector<double> out(ones.size(), 0.0);
    CDenormalGuard guard;
    for (int block = 1; block <= 2; ++block) {
        runner.processBlock(ones.data(), out.data(), kFrames);
        SCOPED_TRACE(block);
        EXPECT_NEAR(out.front(), 0.5, 1e-12);
        EXPECT_NEAR(out.back(), 0.5, 1e-12);
    }
    EXPECT_EQ(ingain->audioValues().value(0, 0, 0), ingain->currentValues().value(0, 0, 0));
}

} // namespace
