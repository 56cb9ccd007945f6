#pragma once
// Test processes of the graph tests: a terminal definition ("test:add" in the
// fixtures) whose process adds its "add" constant to every channel of input
// port 0 (plus the same channel of port 1, when fed) and notes its path in a
// run log, and a stand-in node definition for where no node class is
// registered.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <string>
#include <vector>

namespace zel::test {

// Paths of the processes that ran, in order (cleared by the fixture).
inline std::vector<std::string>& runLog()
{
    static std::vector<std::string> log;
    return log;
}

class TestAddProcess : public CAudioProcessBase {
public:
    explicit TestAddProcess(double add) : add_(add) {}
    void update() override
    {
        if (!isFormatChanged())
            return;
        const CInputPort* port = port0();
        std::vector<CFormatEntry> out;
        for (int32_t k = 0; k < port->channelCount; ++k)
            out.push_back({port->records[k].channel, port->records[k].group, getInputLatency()});
        setOutputFormat(out.data(), int32_t(out.size()), getInputSampleRate());
    }
    void process() override
    {
        gatherInputs();
        runLog().push_back(getPath() != nullptr ? getPath()->toStdString() : std::string());
        const CInputPort* port = port0();
        const CInputPort* side = findPort(1);
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const double* in = port->block(k);
            const double* extra = side != nullptr && k < side->channelCount ? side->block(k) : nullptr;
            double* out = newBlock();
            for (int32_t i = 0; i < getBlockLength(); ++i)
                out[i] = (in != nullptr ? in[i] : 0.0) + add_ + (extra != nullptr ? extra[i] : 0.0);
            deliverBlock(port->records[k].channel, out);
        }
        setOutputBlockLength(getBlockLength());
        releaseBuffers();
    }

private:
    double add_;
};

// "test:add": "add" (the constant), "is-failing" (the process's init fails).
class TestAddDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new TestAddDef(); }
    CError* init() override
    {
        if (CError* err = CAudioProcessDefBase::init())
            return err;
        add_ = getAttrDouble("add");
        failing_ = getAttrBool("is-failing");
        return nullptr;
    }
    CAudioProcessBase* newProcess() const override
    {
        if (failing_)
            return new FailingProcess();
        return new TestAddProcess(add_);
    }

private:
    class FailingProcess : public TestAddProcess {
    public:
        FailingProcess() : TestAddProcess(0.0) {}
        CError* init() override
        {
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "test process refuses to start");
        }
    };
    double add_ = 0.0;
    bool failing_ = false;
};

class TestNodeDef : public CAudioProcessDefBase {
public:
    static CObject* create() { return new TestNodeDef(); }
    CAudioProcessBase* newProcess() const override { return new TestAddProcess(0.0); }
};

} // namespace zel::test
