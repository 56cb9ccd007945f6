#pragma once
// The product's main process "audio.modMain" built from its real definitions
// in an instance of the test's own ("plugin" with its environment and
// parameter collector), fed by a test source and drained by a test sink
// (ModMainGraph); and the same beside the instance's real visualisation
// collector, run block by block as the wrapper runs it (ModMainViz). Module
// classes not registered yet stand in as terminals that add nothing.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/GraphTestProcesses.h"
#include "Audio/Modules/CModMeter.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/ProcessTestKit.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "ProductSharedTree.h"
#include "support/StreamBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::test {

inline void registerStandIns()
{
    static const bool registered = [] {
        const char* const kModuleTags[] = {
            "audio:modResampler", "audio:modMeter",      "audio:modBypass",   "audio:modLatencyUniformer",
            "audio:modGain",      "audio:modSatFN",      "audio:modFilterIIR", "audio:modFilterFIR",
            "audio:modVereVuro",  "audio:modProcessSwitch", "audio:modInterpolator", "audio:modDecimator",
            "audio:modOutput",
        };
        auto add = [](const char* tag, CCreateFunc create) {
            if (CClassRegistry::instance().findCreator(CString(tag)) != nullptr)
                return;
            const CCreatorRecord table[] = {{tag, create, &CObject::bindClass}, {"", nullptr, nullptr}};
            CError::logAndRelease(CClassRegistry::instance().registerCreators(table));
        };
        for (const char* tag : kModuleTags)
            add(tag, &TestAddDef::create);
        add("audio:modNode", &TestNodeDef::create);
        return true;
    }();
    (void)registered;
}

class ModMainGraph : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        registerStandIns();
        ASSERT_OK(load());
        root = CObject::createPlain();
        root->makeRoot(nullptr);
        ASSERT_OK(root->addChild(&plugin, CString("core:object"), CString("plugin"), false));
        env = make<CAudioEnv>("audio:audio-env", "audio-env", {});
        collector = make<CAudioParamCollector>("audio:param-collector", "param-collector", {{"env", "^audio-env"}});
        context.env = env;
        context.collector = collector;
        context.pool0 = &pool;
    }
    void TearDown() override
    {
        if (source)
            source->disconnect();
        if (main)
            main->disconnect();
        delete main;
        source.reset();
        sink.reset();
        CObject::destroy(root);
        ProductSharedTree::TearDown();
    }

    template<typename T>
    T* make(const char* tag, const char* name, const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        CObject* child = nullptr;
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        EXPECT_OK(plugin->createChild(&child, CString(tag), CString(name), false, &pending, nullptr));
        return dynamic_cast<T*>(child);
    }

    // The meters' enable parameters as the visualisation collector defines them.
    void enableMeters()
    {
        auto* enableDef = dynamic_cast<const CAudioParamDef*>(shared->findObject(CString("audio.param-enable-viz")));
        ASSERT_NE(enableDef, nullptr);
        for (const char* name : {"plugin.modMain.modMeterOut-enable", "plugin.modMain.modMeterIODiff-enable"}) {
            CAudioParam* param = collector->getSharedParam(CString(name));
            param->setDefinition(enableDef->getInfo(), nullptr, {});
            param->setValue(0, 1.0, nullptr, nullptr);
        }
    }
    void set(const char* name, double value)
    {
        collector->getSharedParam(CString(name))->setValue(0, value, nullptr, nullptr);
        applyChanges();
    }
    void applyChanges()
    {
        if (CAudioParamChangeList* taken = collector->takeChanges()) {
            collector->applyChanges(*taken);
            CAudioParamCollector::freeChangeList(taken);
        }
    }
    void buildMain()
    {
        const auto* definition = dynamic_cast<const CAudioProcessDef*>(shared->findObject(CString("audio.modMain")));
        ASSERT_NE(definition, nullptr);
        CAudioProcessBase* made = nullptr;
        ASSERT_OK(definition->createProcess(made, path, &context, 0, 0, &pool, {}));
        main = dynamic_cast<CAudioProcess*>(made);
        ASSERT_NE(main, nullptr);
        source = std::make_unique<TestSource>(pool, std::vector<CAudioProcessBase::CFormatEntry>{{0, 0, 0}, {1, 0, 0}},
                                              sampleRate);
        sink = std::make_unique<TestSink>(pool);
        source->connectOutput(main, 0, 0);
        main->connectOutput(sink.get(), 0, 0);
        applyChanges();
    }
    void runBlock()
    {
        source->process();
        main->process();
        sink->process();
    }
    // Position of the child in the run order, or -1.
    int32_t runPosition(const char* child) const
    {
        const std::string full = std::string("plugin.modMain.") + child;
        for (int32_t i = 0; i < main->getRunCount(); ++i)
            if (main->runAt(i)->getPath()->toStdString() == full)
                return i;
        return -1;
    }
    bool hasProcess(const char* child) const
    {
        const CAudioProcess::CChildRecord* record = main->findRecord(CString(child));
        return record != nullptr && record->process != nullptr;
    }

    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPool pool;
    CAudioProcessContext context;
    const CString path{"plugin.modMain"};
    double sampleRate = kTestRate; // of the source feeding the graph
    CAudioProcess* main = nullptr;
    std::unique_ptr<TestSource> source;
    std::unique_ptr<TestSink> sink;
};

// The main process beside the instance's real visualisation collector, both
// on the one parameter collector: the meter's slot is the collector's slot of
// the process's full name, and listening to it is all that brings the meter
// into the graph.
class ModMainViz : public ModMainGraph {
protected:
    static constexpr const char* kMeterOut = "plugin.modMain.modMeterOut";

    void SetUp() override
    {
        ModMainGraph::SetUp();
        viz = make<CAudioVizCollector>("audio:viz-collector", "viz-collector",
                                       {{"env", "^audio-env"}, {"param-collector", "^param-collector"}});
        ASSERT_NE(viz, nullptr);
        context.vizCollector = viz;
    }

    // One block as the wrapper runs it: the collector's block start (listener
    // changes applied, enable parameters set), the parameter changes reaching
    // the audio side, then the graph.
    void runInstanceBlock()
    {
        CAudioVizCollector::CListenList* listens = nullptr;
        {
            std::lock_guard<CSpinLock> hold(env->lock());
            env->beginVizChunkLocked(source->frames);
            listens = viz->takePendingListensLocked();
        }
        viz->collect(listens, false);
        CAudioVizCollector::freeListenList(listens);
        applyChanges();
        runBlock();
        env->advanceRunningTime(source->frames);
    }

    // The levels of the records a "viz-data" answer holds for that slot.
    std::vector<double> answeredLevels(const char* slot)
    {
        const std::string bytes = written([&](COutputStream& out) { return viz->writeVizData(out, 30.0); });
        CMemoryReader in = readerOf(bytes);
        std::vector<double> levels;
        double blockTime = 0.0;
        EXPECT_OK(in.readF64(blockTime));
        for (;;) {
            uint32_t count = 0;
            EXPECT_OK(in.readU32(count));
            if (count == 0)
                break;
            CString name;
            EXPECT_OK(in.readString(name));
            for (uint32_t i = 0; i < count; ++i) {
                CAudioVizData* record = nullptr;
                EXPECT_OK(CAudioVizData::loadNew(in, record));
                auto* meter = dynamic_cast<CAudioVizDataMeter*>(record);
                EXPECT_NE(meter, nullptr);
                if (meter != nullptr && name == CString(slot))
                    levels.push_back(meter->level);
                delete record;
            }
        }
        EXPECT_EQ(in.getRemaining(), 0);
        return levels;
    }

    CAudioVizCollector* viz = nullptr;
};

} // namespace zel::test
