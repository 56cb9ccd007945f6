// No exception leaves a call that a host makes into the module: an
// allocation that fails inside the call (forced, the first one the call
// makes) is answered with the call's error value, the host goes on, and the
// plug-in works again afterwards.
#include "Audio/VST/PluginFactory.h"
#include "Audio/VST/VST3PluginEntry.h"
#include "Core/CObject.h"
#include "VST/EditorFixture.h"
#include "support/alloc/FailingAllocation.h"

#include <public.sdk/source/common/memorystream.h>

#include <exception>
#include <functional>
#include <unistd.h>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

// One of the host's calls: runs it, and answers whether it said it failed.
struct CHostCall {
    const char* name;
    std::function<bool()> call;
};

// Runs `c` with its first allocation failing; the call must answer (no
// exception), and answer a failure when the allocation was reached.
void expectAnsweredFailure(const CHostCall& c)
{
    bool failedAnswer = false;
    bool reached = false;
    try {
        CFailingAllocation failing;
        failedAnswer = c.call();
        reached = failing.failed();
    } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << " let an exception out to the host: " << e.what();
        return;
    }
    EXPECT_TRUE(reached) << c.name << " made no allocation";
    EXPECT_TRUE(failedAnswer || !reached) << c.name << " answered success";
}

// A run loop callback's body that allocates.
void allocate()
{
    std::vector<int> block(64, 1);
    EXPECT_EQ(block[63], 1);
}

} // namespace

TEST_F(EditorTest, AnAllocationFailingInsideAHostsCallIsAnsweredWithAnError)
{
    PClassInfo2 classInfo;
    ASSERT_TRUE(vst3::fillClassInfo(effect->getRoot()->findObject(zel::CString("shared::project")), classInfo));
    auto* factory = new CPluginFactory(PFactoryInfo{});
    ASSERT_TRUE(factory->registerClass(&classInfo, &CAudioWrapperVST3::create));
    auto* controller = static_cast<Vst::IEditController*>(effect);
    auto* component = static_cast<Vst::IComponent*>(effect);
    auto* processor = static_cast<Vst::IAudioProcessor*>(effect);
    MemoryStream saved;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    Vst::String128 text{};
    void* created = nullptr;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

    auto* fresh = new CRecordingEffect;

    const CHostCall calls[] = {
        {"IPluginBase::initialize", [&] { return fresh->initialize(&host) == kOutOfMemory; }},
        {"IPluginFactory::createInstance",
         [&] {
             const tresult r = factory->createInstance(classInfo.cid, Vst::IComponent::iid, &created);
             return r == kOutOfMemory && created == nullptr;
         }},
        {"IEditController::createView", [&] { return controller->createView("editor") == nullptr; }},
        {"IAudioProcessor::setBusArrangements",
         [&] { return processor->setBusArrangements(&stereo, 1, &stereo, 1) == kOutOfMemory; }},
        {"IPlugView::attached",
         [&] {
             return view->attached(parent(), kPlatformTypeX11EmbedWindowID) == kOutOfMemory &&
                 view->getUIRoot() == nullptr && CVST3EditorWindowing::editorCount() == 0 && frame.handlers.empty();
         }},
    };
    // Without a component handler: the failure is the plug-in's, never
    // one inside the host's own code.
    effect->setComponentHandler(nullptr);
    for (const CHostCall& c : calls)
        expectAnsweredFailure(c);
    effect->setComponentHandler(&handler);

    // The instance cut short cannot be built again; it says so and goes.
    EXPECT_EQ(fresh->initialize(&host), kResultFalse);
    EXPECT_EQ(fresh->terminate(), kResultOk);
    fresh->release();
    // Everything else works again.
    ASSERT_EQ(factory->createInstance(classInfo.cid, Vst::IComponent::iid, &created), kResultOk);
    static_cast<Vst::IComponent*>(created)->release();
    factory->release();
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(component->setState(&saved), kResultOk);
    EXPECT_EQ(controller->getParamStringByValue(0, 0.5, text), kResultTrue);
    EXPECT_EQ(processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    EXPECT_GE(view->getWindowRenderer()->getPaintCount(), 1);
    EXPECT_EQ(view->removed(), kResultOk);
}

// The run loop's callbacks answer nothing: a failure inside them ends there
// and the host's loop goes on.
TEST_F(EditorTest, AnAllocationFailingInsideARunLoopCallbackEndsThere)
{
    // An event handler: the loop host's, running a watch that allocates.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    CVST3LoopHost loopHost;
    loopHost.addRunLoop(&frame);
    int runs = 0;
    const CLoopHost::WatchId watch = loopHost.watchFd(pipeFds[0], [&] {
        ++runs;
        char bytes[16];
        EXPECT_GE(::read(pipeFds[0], bytes, sizeof bytes), 1);
        allocate();
    });
    ASSERT_EQ(frame.handlers.size(), 1u);
    Linux::IEventHandler* handler = frame.handlers.begin()->first;
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    expectAnsweredFailure({"IEventHandler::onFDIsSet", [&] {
                               handler->onFDIsSet(loopHost.hostFd());
                               return true;
                           }});
    // The host's loop goes on: the watch runs again.
    const int before = runs;
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    EXPECT_TRUE(frame.pollUntil([&] { return runs > before; }, 1000));
    EXPECT_EQ(frame.pollOnce(0), 0);
    loopHost.unwatchFd(watch);
    loopHost.removeRunLoop(&frame);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // A timer: the effect's, handing a report from the audio thread to a
    // host whose handler allocates as it records it.
    CRunLoopHost timerHost;
    vst3host::CComponentHandler timerHandler;
    auto* other = new CRecordingEffect;
    ASSERT_EQ(other->initialize(static_cast<vst3host::CHostApplication*>(&timerHost)), kResultOk);
    other->setComponentHandler(&timerHandler);
    ASSERT_NE(timerHost.timer, nullptr);
    std::thread([other] { other->onLatencyChanged(); }).join();
    expectAnsweredFailure({"ITimerHandler::onTimer", [&] {
                               timerHost.timer->onTimer();
                               return true;
                           }});
    std::thread([other] { other->onLatencyChanged(); }).join();
    timerHost.timer->onTimer();
    EXPECT_FALSE(timerHandler.restarts.empty());
    other->terminate();
    other->release();
}

// Failing deeper inside the attach, at one point after another (doubling):
// each attempt answers, leaves no tree, no editor counted and no handler in
// the host's loop, and the host can attach again.
TEST_F(EditorTest, AnAttachCutShortAnywhereLeavesNothingBehind)
{
    int cutShort = 0;
    for (int64_t succeeding = 1;; succeeding *= 2) {
        tresult result = kResultOk;
        bool reached = false;
        try {
            CFailingAllocation failing(succeeding);
            result = attach();
            reached = failing.failed();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "attached let an exception out after " << succeeding << " allocations: " << e.what();
            break;
        }
        if (!reached) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(view->removed(), kResultOk);
            break;
        }
        ++cutShort;
        EXPECT_NE(result, kResultOk) << succeeding;
        EXPECT_EQ(view->getUIRoot(), nullptr) << succeeding;
        EXPECT_EQ(CVST3EditorWindowing::editorCount(), 0) << succeeding;
        EXPECT_TRUE(frame.handlers.empty()) << succeeding;
        desktop.pump();
    }
    EXPECT_GT(cutShort, 3);
    ASSERT_EQ(attach(), kResultOk);
    desktop.pumpTicks(2);
    EXPECT_GE(view->getWindowRenderer()->getPaintCount(), 1);
}

namespace {

// A host's message of the given id, without attributes.
class CBareMessage : public Vst::IMessage {
public:
    explicit CBareMessage(const char* id) : id_(id) {}
    FIDString PLUGIN_API getMessageID() override { return id_; }
    void PLUGIN_API setMessageID(FIDString id) override { id_ = id; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    FIDString id_;
};

} // namespace

// The connection point: a text message that carries no attributes is
// refused, not read; connecting and disconnecting answer as before.
TEST_F(VST3Test, TheConnectionPointRefusesAMessageWithoutAttributes)
{
    auto* point = static_cast<Vst::IConnectionPoint*>(static_cast<Vst::EditController*>(effect));
    CBareMessage text("TextMessage");
    EXPECT_EQ(point->notify(&text), kResultFalse);
    EXPECT_EQ(point->notify(nullptr), kInvalidArgument);
    EXPECT_EQ(point->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(point->disconnect(nullptr), kResultFalse);
}
