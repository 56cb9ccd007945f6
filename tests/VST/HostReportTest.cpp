// What the plug-in tells its host: instance changes inside begin and end
// edits (unless an edit is open), reports from other threads and latency
// changes through the main-thread queue, program changes.
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/VST/CMainThreadQueue.h"
#include "VST/VST3Fixture.h"

#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zel;
using zel::test::VST3Test;
using zel::vst3host::CComponentHandler;

namespace {

std::string trace(const CComponentHandler& handler)
{
    std::string out;
    for (const CComponentHandler::CEdit& e : handler.edits) {
        out += e.kind;
        out += std::to_string(e.id);
        if (e.kind == 'p')
            out += "=" + std::to_string(e.value);
        out += ' ';
    }
    return out;
}

} // namespace

TEST_F(VST3Test, InstanceChangesReachTheHostInsideEdits)
{
    handler.edits.clear();
    effect->setHostParam(2, 0.4);
    EXPECT_EQ(trace(handler), "b2 p2=0.400000 e2 ");
    EXPECT_EQ(effect->getParamNormalized(2), 0.4);

    // An edit of the parameter is open: only the value goes.
    handler.edits.clear();
    effect->beginHostEdit(2);
    effect->setHostParam(2, 0.5);
    effect->setHostParam(3, 0.5);
    effect->endHostEdit(2);
    effect->endHostEdit(2); // no edit open any more: ignored
    EXPECT_EQ(trace(handler), "b2 p2=0.500000 b3 p3=0.500000 e3 e2 ");

    // A host edit is not reported back.
    handler.edits.clear();
    effect->setParamNormalized(4, 0.66);
    EXPECT_EQ(trace(handler), "");
}

TEST_F(VST3Test, ReportsFromOtherThreadsWaitForTheMainThread)
{
    startProcessing();
    handler.edits.clear();
    handler.restarts.clear();
    std::thread other([this] {
        effect->setHostParam(4, 0.9);
        effect->setHostParam(4, 0.8);
        effect->setHostParam(1, 0.25);
        effect->onLatencyChanged();
    });
    other.join();
    EXPECT_TRUE(handler.edits.empty());
    EXPECT_TRUE(handler.restarts.empty());

    // Processing runs nothing of it (the host hears nothing from inside process).
    zel::vst3host::CBlock block(2, 64, false);
    ASSERT_EQ(effect->process(block.data()), kResultOk);
    EXPECT_TRUE(handler.restarts.empty());
    EXPECT_TRUE(handler.edits.empty());

    // The next main-thread call: the latency restart once, the newest value
    // of each parameter, each inside its own edit.
    EXPECT_EQ(effect->getParamNormalized(4), 0.8);
    EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged});
    EXPECT_EQ(trace(handler), "b1 p1=0.250000 e1 b4 p4=0.800000 e4 ");
    handler.edits.clear();
    effect->getParamNormalized(4);
    EXPECT_TRUE(handler.edits.empty());
}

TEST_F(VST3Test, ProgramChangesReachTheHost)
{
    CAudioParamRegistry* registry = effect->getParamRegistry();
    handler.edits.clear();
    // A switch that the host made is not reported back as a program change.
    effect->setParamNormalized(999, 2.0 / 7.0);
    EXPECT_EQ(registry->getCurrentProgram(), 2);
    for (const CComponentHandler::CEdit& e : handler.edits)
        EXPECT_NE(e.id, 999u);

    // A switch made inside the instance is.
    handler.edits.clear();
    registry->setCurrentProgram(5, nullptr);
    const std::string t = trace(handler);
    EXPECT_NE(t.find("b999 p999=" + std::to_string(5.0 / 7.0) + " e999"), std::string::npos) << t;
    EXPECT_EQ(effect->getParamNormalized(999), 5.0 / 7.0);
}

TEST(VST3MainThreadQueue, CoalescesPerParameterAndLosesNothing)
{
    CMainThreadQueue queue;
    queue.resize(4);
    EXPECT_TRUE(queue.isEmpty());
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < 1000; ++i)
                queue.postHostParam(t, t + i / 1000.0);
        });
    for (std::thread& t : threads)
        t.join();
    queue.postHostParam(9, 1.0); // outside the room: ignored
    queue.postProgramChange();
    std::vector<std::pair<uint32_t, double>> got;
    int latency = 0, program = 0;
    queue.drain([&] { ++latency; }, [&] { ++program; }, [&](uint32_t id, double v) { got.emplace_back(id, v); });
    EXPECT_EQ(latency, 0);
    EXPECT_EQ(program, 1);
    ASSERT_EQ(got.size(), 4u);
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(got[t], std::make_pair(t, t + 0.999));
    EXPECT_TRUE(queue.isEmpty());
    got.clear();
    queue.drain([&] { ++latency; }, [&] { ++program; }, [&](uint32_t id, double v) { got.emplace_back(id, v); });
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(program, 1);
}

TEST_F(VST3Test, TheHostRunLoopsTimerRunsTheQueue)
{
    zel::test::CRunLoopHost loopHost;
    CComponentHandler loopHandler;
    auto* other = new zel::test::CRecordingEffect;
    ASSERT_EQ(other->initialize(static_cast<zel::vst3host::CHostApplication*>(&loopHost)), kResultOk);
    ASSERT_NE(loopHost.timer, nullptr);
    EXPECT_EQ(loopHost.interval, CAudioWrapperVST3::kTimerMilliseconds);
    other->setComponentHandler(&loopHandler);
    loopHandler.edits.clear();

    std::thread audio([other] { other->setHostParam(5, 0.125); });
    audio.join();
    EXPECT_TRUE(loopHandler.edits.empty());
    loopHost.timer->onTimer(); // the host's main thread, with no other call
    EXPECT_EQ(trace(loopHandler), "b5 p5=0.125000 e5 ");

    other->terminate();
    EXPECT_EQ(loopHost.timer, nullptr); // the timer went with terminate
    other->release();
}
