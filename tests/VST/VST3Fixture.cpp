/*
 * Lets tests play the host of the VST3 effect within one process. The application and its
 * resources are set up once per suite, while each test gets a fresh effect that is initialised,
 * given a component handler and finally terminated and released. The run loop keeps the plug-in's
 * descriptors with counted handlers; polling it dispatches the ready ones on the calling thread
 * and adds up calls and thread sleeps.
 */
#include "VST/VST3Fixture.h"

#include <sys/resource.h>

namespace zel::test {

CRecordingEffect::CRecordingEffect() = default;

CRecordingEffect::~CRecordingEffect() = default;

void CRecordingEffect::onParamChangeEvent(const CEvent& event)
{
    applied.push_back(event);
    CAudioWrapperVST3::onParamChangeEvent(event);
}

CTestRunLoop::CTestRunLoop() = default;

CTestRunLoop::~CTestRunLoop()
{
    // Gives back the references of handlers that the plug-in never unregistered.
    for (auto& [handler, fd] : handlers)
        handler->release();
}

Steinberg::tresult PLUGIN_API CTestRunLoop::registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                                 Steinberg::Linux::FileDescriptor fd)
{
    // Records a test failure but carries on, so the registration still takes effect.
    if (dispatching)
        ADD_FAILURE() << "an event handler was registered while the run loop dispatched";
    // The map holds one descriptor per handler, so a second registration of the same handler is
    // refused.
    if (refuseEventHandlers || handler == nullptr || handlers.count(handler) != 0)
        return Steinberg::kResultFalse;
    handler->addRef();
    handlers[handler] = fd;
    ++registrations;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API CTestRunLoop::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler)
{
    if (dispatching)
        ADD_FAILURE() << "an event handler was unregistered while the run loop dispatched";
    auto it = handlers.find(handler);
    if (it == handlers.end())
        return Steinberg::kInvalidArgument;
    handlers.erase(it);
    // Comes after the erase because it may destroy the handler, and the map must not keep a
    // dangling key.
    handler->release();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API CTestRunLoop::registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                          Steinberg::Linux::TimerInterval ms)
{
    // One slot, not counted: a later registration replaces the earlier timer.
    timer = handler;
    interval = ms;
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API CTestRunLoop::unregisterTimer(Steinberg::Linux::ITimerHandler* handler)
{
    if (handler == timer)
        timer = nullptr;
    return Steinberg::kResultOk;
}

int CTestRunLoop::pollOnce(int timeoutMs)
{
    // Descriptors and handlers are copied in matching order, so a handler that changes the map
    // cannot disturb the loop below.
    std::vector<pollfd> fds;
    std::vector<Steinberg::Linux::IEventHandler*> order;
    for (auto& [handler, fd] : handlers) {
        fds.push_back(pollfd{fd, POLLIN, 0});
        order.push_back(handler);
    }
    // With nothing registered this returns at once without waiting out the timeout; a poll error
    // also counts as nothing ready.
    if (fds.empty() || ::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return 0;
    int ran = 0;
    dispatching = true;
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    // A hang-up or error on a descriptor also counts as ready. The map is checked again because an
    // earlier handler may have unregistered this one.
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents != 0 && handlers.count(order[i]) != 0) {
            order[i]->onFDIsSet(fds[i].fd);
            ++ran;
        }
    ::getrusage(RUSAGE_THREAD, &after);
    dispatching = false;
    handlerCalls += uint64_t(ran);
    // The counters are per thread and cumulative, so the difference covers just this round of
    // handlers.
    handlerWaits += uint64_t(after.ru_nvcsw - before.ru_nvcsw);
    return ran;
}

CTestPlugFrame::CTestPlugFrame() = default;

CTestPlugFrame::~CTestPlugFrame() = default;

VST3Test::VST3Test() = default;

VST3Test::~VST3Test() = default;

void VST3Test::SetUpTestSuite()
{
    CApplication::staticInit(productDefinition());
    CResourceDirectory::registerDirectory(zelProductResources);
}

void VST3Test::SetUp()
{
    effect = new CRecordingEffect;
    ASSERT_EQ(effect->initialize(&host), Steinberg::kResultOk);
    effect->setComponentHandler(&handler);
}

void VST3Test::TearDown()
{
    effect->terminate();
    effect->release();
}

void VST3Test::startProcessing(bool is64Bit)
{
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime,
                                       is64Bit ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32, 1024, 48000.0};
    ASSERT_EQ(effect->setupProcessing(setup), Steinberg::kResultOk);
    ASSERT_EQ(effect->setProcessing(true), Steinberg::kResultOk);
}

} // namespace zel::test
