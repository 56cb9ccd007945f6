#pragma once
// Instances for the visualisation tests: the shared parameter tree
// (ParamTestTree) with "audio.param-enable-viz" as the product declares it,
// and any number of instance roots, each holding "audio-env",
// "param-collector" and "viz-collector" as the instance template makes them.
// An instance can run the wrapper's block start (`runBlock`) and answer its
// editor (`request`, parsed into groups of records). The export tests give
// the viz collector a named export slot parameter and its naming parameters
// definitions of their own.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CVizExportTable.h"
#include "Core/CMemoryReader.h"
#include "ParamInstance.h"
#include "support/StreamBytes.h"

#include "support/AudioInstance.h"
#include "support/ClassRegistration.h"
#include "support/ParamTestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zel::test {

// The product's two meter slots and the output meter's enable parameter.
constexpr const char* kMeterOut = "plugin.modMain.modMeterOut";
constexpr const char* kMeterOutEnable = "plugin.modMain.modMeterOut-enable";
constexpr const char* kMeterDiff = "plugin.modMain.modMeterIODiff";

// A meter record that counts its deletions and carries a tag in its level.
class TaggedRecord : public CAudioVizDataMeter {
public:
    explicit TaggedRecord(double tag, uint32_t inGroup = 0)
    {
        level = tag;
        group = inGroup;
    }
    ~TaggedRecord() override { ++deleted; }
    static inline std::atomic<int> deleted{0};
};

// One group of a "viz-data" answer.
struct VizGroup {
    std::string name;
    std::vector<double> tags; // the records' levels, in answer order
    std::vector<double> times;
    std::vector<uint32_t> exportSlots;
};

struct VizAnswer {
    double blockTime = 0.0;
    std::vector<VizGroup> groups; // one per group of the answer, in order
    std::string bytes;

    // All tags of the groups of that name, in answer order.
    std::vector<double> tagsOf(const std::string& name) const
    {
        std::vector<double> out;
        for (const VizGroup& g : groups)
            if (g.name == name)
                out.insert(out.end(), g.tags.begin(), g.tags.end());
        return out;
    }
};

// The instance classes of the parameter tests (ParamInstance.h), the viz
// collector's among them.
inline void registerVizClasses()
{
    registerInstanceClasses();
}

// One instance root (support/AudioInstance.h) with the viz tests' helpers;
// made by VizTree::makeInstance.
class VizInstance : public AudioInstance {
public:
    // The wrapper's block start and the chunk's parameter step, then the
    // running time advanced by the block.
    void runBlock(int32_t frames = 512)
    {
        CAudioVizCollector::CListenList* listens = nullptr;
        bool exportChanged = false;
        CAudioParamChangeList* changes = nullptr;
        {
            std::lock_guard<CSpinLock> hold(env->lock());
            env->beginVizChunkLocked(frames);
            listens = viz->takePendingListensLocked();
            exportChanged = viz->takeExportSettingsChangedLocked();
            changes = params->takeChangesLocked();
        }
        viz->collect(listens, exportChanged);
        CAudioVizCollector::freeListenList(listens);
        if (changes != nullptr) {
            params->applyChanges(*changes);
            CAudioParamCollector::freeChangeList(changes);
        }
        env->advanceRunningTime(frames);
    }

    CAudioVizCollector::CSlot* slot(const char* name) { return viz->acquireSlot(CString(name)); }
    void listen(const char* name) { viz->queueSlotListen(slot(name)); }
    void unlisten(const char* name) { viz->queueSlotUnlisten(slot(name)); }
    void publish(const char* name, double tag, uint32_t group = 0)
    {
        viz->addVizData(slot(name), new TaggedRecord(tag, group));
    }

    double value(const char* name) { return param(name)->currentValues().value(0, 0, 0); }

    // "request-viz-data" answered and read back.
    VizAnswer request(double rate = 30.0)
    {
        VizAnswer answer;
        answer.bytes = written([&](COutputStream& out) { return viz->writeVizData(out, rate); });
        parse(answer);
        return answer;
    }

    static void parse(VizAnswer& answer)
    {
        CMemoryReader in(answer.bytes.data(), uint32_t(answer.bytes.size()));
        ASSERT_OK(in.readF64(answer.blockTime));
        for (;;) {
            uint32_t count = 0;
            ASSERT_OK(in.readU32(count));
            if (count == 0)
                break;
            VizGroup group;
            CString name;
            ASSERT_OK(in.readString(name));
            group.name = name.toStdString();
            for (uint32_t i = 0; i < count; ++i) {
                CAudioVizData* record = nullptr;
                ASSERT_OK(CAudioVizData::loadNew(in, record));
                ASSERT_NE(record, nullptr);
                group.tags.push_back(static_cast<CAudioVizDataMeter*>(record)->level);
                group.times.push_back(record->time);
                group.exportSlots.push_back(record->exportSlot);
                delete record;
            }
            answer.groups.push_back(group);
        }
        EXPECT_EQ(in.getRemaining(), 0);
    }
};

// The shared tree with the enable definition (AudioInstanceTree's);
// instances are made by the test.
class VizTree : public AudioInstanceTree {
protected:
    using Instance = VizInstance;

    void SetUp() override
    {
        AudioInstanceTree::SetUp();
        registerVizClasses();
        TaggedRecord::deleted = 0;
    }
    // An instance root with its environment, parameter collector and viz
    // collector (`vizAttrs` beyond "env" and "param-collector").
    std::unique_ptr<VizInstance> makeInstance(const Attrs& vizAttrs = {})
    {
        auto made = std::make_unique<VizInstance>();
        buildInstance(*made, vizAttrs);
        return made;
    }

};

} // namespace zel::test
