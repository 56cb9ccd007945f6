#pragma once
// A terminal process in a small graph for tests: a source with channels of
// chosen ids and groups, the terminal with its module parameters bound
// through the instance's collector, and sinks behind it. A test module
// reports what the terminal did to it.

#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "ParamInstance.h"
#include "ProcessTestKit.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace zel::test {

// What the terminal did to test modules, counted over all of them.
struct ModuleCalls {
    int registered = 0;
    int inits = 0;
    int reads = 0;
    int fullReads = 0; // with the reconfigure flag
    std::vector<int> lastChangedIds;
};

// Scales its channel by "gain" (id 0); on a reconfigure it reports a latency
// of "latency" (id 1) samples when that is above 0, and moves its output
// channel by "shift" (id 2). Its own output is delayed by nothing: only the
// report changes.
class TestModule : public CAudioModule {
public:
    static inline ModuleCalls* calls = nullptr;

    void registerParams() override
    {
        ++calls->registered;
        bindModuleParam(0, gain_);
        bindModuleParam(1, latency_);
        bindModuleParam(2, shift_);
    }
    void init() override { ++calls->inits; }
    void updateParams() override
    {
        ++calls->reads;
        calls->lastChangedIds.clear();
        const CModuleParamSlot* slots[] = {&gain_, &latency_, &shift_};
        for (int id = 0; id < 3; ++id)
            if (slots[id]->changed != 0)
                calls->lastChangedIds.push_back(id);
        factor = paramValue(gain_, 1.0);
        if (reconfigure != 0) {
            ++calls->fullReads;
            for (int32_t k = 0; k < outputCount; ++k) {
                const int32_t latency = int32_t(paramValue(latency_, 0.0));
                outputs[k].latency = latency > 0 ? latency : inputLatency;
                outputs[k].channel += int32_t(paramValue(shift_, 0.0));
            }
        }
    }
    void process() override
    {
        for (int32_t k = 0; k < inputCount; ++k) {
            double* out = newOutputBlock();
            const double* in = inputBlock(k);
            for (int32_t i = 0; i < blockLength; ++i)
                out[i] = in[i] * factor;
            outputs[k].block = out;
        }
    }
    double factor = 1.0;

private:
    CModuleParamSlot gain_;
    CModuleParamSlot latency_;
    CModuleParamSlot shift_;
};

class TestTerminal : public CAudioProcessTerminal<TestModule> {};

inline double sine1k(int64_t i, double rate)
{
    return std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / rate);
}

// The old module's weight at mixed sample k of a crossfade of n samples.
inline double oldWeight(int32_t k, int32_t n)
{
    return 0.5 + 0.5 * std::cos(std::numbers::pi * double(k) / double(n));
}

class TerminalFixture : public ParamInstance {
protected:
    void SetUp() override
    {
        ParamInstance::SetUp();
        TestModule::calls = &calls;
    }
    void TearDown() override
    {
        TestModule::calls = nullptr;
        ParamInstance::TearDown();
    }

    // A global float parameter "plugin.mod.<name>" (range 0 to 100).
    CAudioParam* globalParam(const char* name, const char* defValues)
    {
        const CAudioParamInfo& info = defineFloat(name, defValues, {{"is-global", "1"}});
        const std::string full = std::string("plugin.mod.") + name;
        CAudioParam* p = param(full.c_str(), info);
        infos[name] = &info;
        return p;
    }
    CAudioProcessTerminalBase::CModuleParamDecl decl(int32_t id, const char* name, bool smooth = false,
                                                   bool allGroups = false)
    {
        CAudioProcessTerminalBase::CModuleParamDecl s;
        s.id = id;
        s.fullName = CString((std::string("plugin.mod.") + name).c_str());
        s.info = infos.count(name) ? infos[name] : nullptr;
        s.smooth = smooth;
        s.allGroups = allGroups;
        return s;
    }
    // Configures, sets up and initialises a terminal of this instance.
    void setUpTerminal(CAudioProcessTerminalBase& t, const CAudioProcessTerminalBase::CTerminalOptions& options,
                       const std::vector<CAudioProcessTerminalBase::CModuleParamDecl>& decls, uint32_t group = 0)
    {
        CAudioProcessBase::CSetup setup = processSetup(pool);
        setup.collector = collector;
        setup.path = &path;
        setup.groupIndex = group;
        t.configure(setup);
        t.setTerminalOptions(options);
        for (const auto& s : decls)
            t.addModuleParamDecl(s);
        ASSERT_EQ(t.init(), nullptr);
    }
    void set(CAudioParam* p, double value, int32_t group = 0)
    {
        p->setValue(group, value, nullptr, nullptr);
        runChunk();
    }

    CDenormalGuard denormals;
    CAudioBufferPool pool;
    CString path{"plugin.mod"};
    std::map<std::string, const CAudioParamInfo*> infos;
    ModuleCalls calls;
};

} // namespace zel::test
