// Host values the effect must not take at face value: a NaN for a parameter
// (through the controller and through automation), and a host that hands the
// same parameter's queue more often than the event queue has room for.
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "VST/VST3Fixture.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::VST3Test;
using zel::vst3host::CBlock;
using zel::vst3host::CParamChanges;

namespace {

// Hands queue 0 of `inner` as each of `count` queues.
class CRepeatedChanges : public IParameterChanges {
public:
    CRepeatedChanges(CParamChanges& inner, int32 count) : inner_(inner), count_(count) {}
    virtual ~CRepeatedChanges() = default;
    int32 PLUGIN_API getParameterCount() override { return count_; }
    IParamValueQueue* PLUGIN_API getParameterData(int32) override { return inner_.getParameterData(0); }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    CParamChanges& inner_;
    int32 count_;
};

} // namespace

TEST_F(VST3Test, ANaNFromTheHostReachesNoParameterObject)
{
    startProcessing();
    const double nan = std::nan("");
    // From the controller side.
    ASSERT_EQ(effect->setParamNormalized(3, 0.7), kResultOk);
    effect->setParamNormalized(3, nan);
    EXPECT_EQ(effect->getParamNormalized(3), 0.0);
    EXPECT_EQ(effect->getExtParam(3)->getNormalizedValue(), 0.0);
    effect->setParamNormalized(CAudioWrapperVST3ProgramParameter::kId, nan);
    EXPECT_FALSE(std::isnan(effect->getParamNormalized(CAudioWrapperVST3ProgramParameter::kId)));
    // As automation inside a block and in a call without samples.
    for (int32 frames : {256, 0}) {
        ASSERT_EQ(effect->setParamNormalized(4, 0.7), kResultOk);
        CParamChanges changes;
        int32 index = 0;
        changes.addParameterData(4, index)->addPoint(10, nan, index);
        CBlock block(2, frames, false);
        block.data().inputParameterChanges = &changes;
        ASSERT_EQ(effect->process(block.data()), kResultOk);
        EXPECT_EQ(effect->getParamNormalized(4), 0.0) << frames;
        EXPECT_EQ(effect->getExtParam(4)->getNormalizedValue(), 0.0) << frames;
    }
}

TEST_F(VST3Test, QueuesBeyondTheEventRoomEndAtTheirLastValue)
{
    startProcessing();
    CParamChanges inner;
    int32 index = 0;
    IParamValueQueue* queue = inner.addParameterData(3, index);
    for (int32 k = 0; k < 32; ++k)
        queue->addPoint(k, 0.1 + k / 100.0, index);
    // 40 copies of 32 points: more than the event queue holds.
    CRepeatedChanges changes(inner, 40);
    const int32 room = effect->getEventRoom();
    ASSERT_GT(40 * 32, room);
    CBlock block(2, 256, false);
    block.data().inputParameterChanges = &changes;
    effect->applied.clear();
    ASSERT_EQ(effect->process(block.data()), kResultOk);
    EXPECT_EQ(effect->queuedEventCount(), 0);
    // The queues that fit are queued whole; each later one applies its last
    // point at once.
    const int32 queuedWhole = room / 32;
    EXPECT_EQ(effect->applied.size(), size_t(queuedWhole * 32 + (40 - queuedWhole)));
    EXPECT_EQ(effect->getParamNormalized(3), 0.1 + 31 / 100.0);
    EXPECT_EQ(effect->getExtParam(3)->getNormalizedValue(), 0.1 + 31 / 100.0);
}
