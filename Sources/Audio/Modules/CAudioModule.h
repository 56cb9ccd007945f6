#pragma once
// Audio thread: a module is created, registered, configured and run by its
// terminal process inside the graph's update and process steps; it holds no
// lock and allocates nothing but pooled sample blocks while it processes.
//
// The per-block worker of a terminal process. The terminal writes the base
// fields (channels, rate, latency, block length, changed flags) and calls the
// operations in this order: `registerParams` once after creation, `init`
// whenever the module is placed into a slot, `updateParams` after a format
// change (the reconfigure flag set) or a parameter change, `process` for
// every block, `reset` when the graph is reset.
//
//   void CMyModule::registerParams() { bindModuleParam(kGainId, gain_); }
//   void CMyModule::updateParams()   { factor_ = paramValue(gain_, 1.0); }
//   void CMyModule::process()
//   {
//       double* out = newOutputBlock();
//       ... work on blockLength frames of inputBlock(0) ...
//       outputs[0].block = out;
//   }
//
// Module parameters are read in their stored units; a switch is on at 0.5
// or more, and a value that is not a number counts as on.

#include "Audio/Processes/CAudioProcessPorts.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioParamStorage;
class CAudioProcessContext;
class CAudioProcessTerminalBase;

// One output channel of a module: descriptor, latency and this block's samples.
struct CAudioModuleOutput {
    int32_t channel = 0;  // channel number (0 to 15)
    uint32_t group = 0;
    int32_t latency = 0;  // samples
    double* block = nullptr; // one reference, handed on by the terminal
};

// The storage a module parameter reads, and the byte the terminal sets when
// it changed.
struct CModuleParamSlot {
    const CAudioParamStorage* values = nullptr; // null while unbound
    uint8_t changed = 0;
};

class CAudioModule : public CCheckedObject, public CZelMemAllocator {
public:
    static constexpr int32_t kMaxInputs = 16;
    static constexpr int32_t kMaxOutputs = 32;
    static constexpr int32_t kWholePort = -1; // channel of a module that takes all channels
    static constexpr double kSwitchOn = 0.5;

    CAudioModule();
    ~CAudioModule() override = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    virtual void init() {}
    virtual void reset() {}
    virtual void updateParams() {}
    virtual void process() = 0;
    virtual void registerParams() {}

    // --- helpers for module classes
    // Binds the slot to the terminal's parameter of that id and points the
    // id's changed flag at the slot's byte.
    void bindModuleParam(int32_t id, CModuleParamSlot& slot);
    // The value rule: the element at the module's group and element (group 0
    // for a single-group storage, element 0 for a single-element one), else
    // the storage's default of that element, else its first default; `fallback`
    // when the slot is unbound or the storage holds no values.
    double paramValue(const CModuleParamSlot& slot, double fallback) const;
    static bool holdsValues(const CModuleParamSlot& slot);
    // On at 0.5 or more; not-a-number counts as on.
    static bool isOn(double value) { return !(value < kSwitchOn); }
    const double* inputBlock(int32_t k) const;
    const CAudioProcessChannel* inputChannel(int32_t k) const { return *inputs[k]; }
    // A pooled block of blockLength doubles.
    double* newOutputBlock() const;
    // Output k shares input k's block (one more reference).
    void passInput(int32_t k, int32_t inputIndex);
    // Output k shares the block that a channel reference leads to, or stays
    // unset when there is none.
    void passChannel(int32_t k, CAudioProcessChannel* const* reference);

    // --- written by the terminal (its owner)
    CAudioProcessTerminalBase* terminal = nullptr;
    CAudioProcessContext* context = nullptr;
    CAudioBufferPool* pool = nullptr;
    uint32_t group = 0;
    int32_t channel = kWholePort;
    uint32_t element = 0;
    CArray<uint8_t*, 8> changedFlags; // by parameter id; filled by registerParams
    uint8_t reconfigure = 0;          // all changed: just placed, or the format changed
    uint8_t paramsChanged = 0;
    // Channel references of the terminal's input port 0.
    CAudioProcessChannel* const* inputs[kMaxInputs] = {};
    int32_t inputCount = 0;
    CAudioModuleOutput outputs[kMaxOutputs];
    int32_t outputCount = 0;
    double sampleRate = 0.0;
    int32_t inputLatency = 0;
    int32_t blockLength = 0;
};

} // namespace zel
