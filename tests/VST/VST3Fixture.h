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
#include "support/PlugFrameQuery.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>

#include <map>
#include <poll.h>
#include <vector>

namespace zel::test {

class CRecordingEffect : public CAudioWrapperVST3 {
public:
    CRecordingEffect();
    ~CRecordingEffect() override;

    void onParamChangeEvent(const CEvent& event) override;
    // The SDK's parameter container, for a test that puts a parameter of
    // its own beside the product's (`terminate` removes it with the rest).
    Steinberg::Vst::ParameterContainer& parameterContainer() { return parameters; }
    std::vector<CEvent> applied;
};

// The host's run loop as a test drives it: it records the event handlers
// (with their descriptors) and the timers the plug-in registers, and
// `pollOnce` waits on the registered descriptors and calls the handlers of
// the readable ones, as a host's loop does, counting the calls (what the
// plug-in costs the host's loop). Handlers are held counted while
// registered.
class CTestRunLoop : public Steinberg::Linux::IRunLoop {
public:
    CTestRunLoop();
    virtual ~CTestRunLoop();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Waits up to `timeoutMs` for a registered descriptor to become
    // readable and calls each ready handler once; returns how many ran. A
    // handler registered or unregistered meanwhile fails the test (a host
    // may walk its map while it calls the handlers).
    int pollOnce(int timeoutMs);
    // Polls until `done` answers true or `timeoutMs` passed.
    template<typename Done> bool pollUntil(Done done, int timeoutMs)
    {
        for (int waited = 0; !done(); waited += 10) {
            if (waited >= timeoutMs)
                return false;
            pollOnce(10);
        }
        return true;
    }

    std::map<Steinberg::Linux::IEventHandler*, int> handlers;
    int registrations = 0;
    // Event handler calls made by pollOnce.
    uint64_t handlerCalls = 0;
    // The calling thread's sleeps inside those calls (its voluntary context
    // switches): each a wait of the host's thread for another thread (a
    // worker, a lock) or the server.
    uint64_t handlerWaits = 0;
    bool refuseEventHandlers = false;
    bool dispatching = false;
    Steinberg::Linux::ITimerHandler* timer = nullptr;
    Steinberg::Linux::TimerInterval interval = 0;
};

// A host context that offers its run loop.
class CRunLoopHost : public vst3host::CHostApplication, public CTestRunLoop {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
            *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
            return Steinberg::kResultOk;
        }
        return CHostApplication::queryInterface(iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// The host's frame around the editor view: records the view's resize
// requests and answers them with onSize, and offers its run loop.
class CTestPlugFrame : public Steinberg::IPlugFrame, public CTestRunLoop {
public:
    CTestPlugFrame();
    ~CTestPlugFrame() override;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        resizes.push_back(*newSize);
        if (answerResize)
            view->onSize(newSize);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return queryPlugFrame(iid, obj, this, offersRunLoop ? this : nullptr);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Steinberg::ViewRect> resizes;
    bool answerResize = true;
    bool offersRunLoop = true;
};

class VST3Test : public ::testing::Test {
protected:
    VST3Test();
    ~VST3Test() override;

    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Set-up at 48 kHz, 32-bit, blocks of up to 1024, processing on.
    void startProcessing(bool is64Bit = false);

    vst3host::CHostApplication host;
    vst3host::CComponentHandler handler; // outlives the effect, which holds it
    CRecordingEffect* effect = nullptr;
};

} // namespace zel::test
