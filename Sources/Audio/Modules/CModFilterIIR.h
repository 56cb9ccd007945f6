#pragma once
// Audio thread: `updateParams` runs the generator and the stages' init and
// update operations, `process` the stages' processing operations; blocks,
// stage records and call records come from pools, no lock, no system call.
// Main thread: the process's `init` resolves the definition's generator
// array and inputs (CModFilterGenConfig) once for all its modules.
//
// "audio:modFilterIIR": one channel through the IIR stages that a generator
// of the "gen-array" designs from the module's parameters:
//
//   id 0 "index"   item of the generator array (rounded half away from zero)
//   other ids      generator inputs ("freq", "gain", "bw", ...) by their
//                  parameter names, numbered in ascending id order;
//                  "count" and "points" are neither
//
// A value change regenerates the stages and moves the running ones to the
// new coefficients through their update operations (which crossfade), so
// their history is kept; a change of index drops every stage and builds new
// ones from silence. A generation that yields no stage keeps the running
// stages (and their design, which reset goes back to); a stage without
// operations, a missing generator or array pass the input through.
//
// The two channels of a group with the same stages run together
// (CChannelPairing): biquad and first-order stages in their steady state with
// one channel in each SSE2 lane, the others channel by channel.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CChannelPair.h"
#include "Audio/Modules/CModFilterGenDef.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/VORUD/CDCDAWOp.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CDCDAWContext;

// "audio:modFilterIIR": the definition; "gen-array" names the generator array.
class CModFilterIIRDef : public CModFilterGenDef {
public:
    // Creator-table record: {"audio:modFilterIIR", &CModFilterIIRDef::create, &CObject::bindClass}
    static CObject* create() { return new CModFilterIIRDef(); }
    CAudioProcessBase* newProcess() const override;
};

class CModFilterIIRModule : public CAudioModule {
public:
    static constexpr int32_t kIndexId = 0;

    // One running stage: its operation state and the operations that share it.
    struct CStageState {
        void* block = nullptr; // pooled, opSet.stateSize bytes at least
        CDCDAWOpSet opSet{};
    };

    CModFilterIIRModule() = default;
    ~CModFilterIIRModule() override;

    void registerParams() override;
    void init() override;
    void reset() override;
    void updateParams() override;
    void process() override;

    // --- inspection
    int32_t stageCount() const { return states_.count(); }
    const CStageState& stateAt(int32_t i) const { return states_[i]; }
    int32_t currentIndex() const { return currentIndex_; }
    const CAudioFilterGen* currentGen() const { return currentGen_; }
    // Generations run so far (each call of the generator).
    int32_t generationCount() const { return generations_; }
    const CAudioFilterStageList& design() const { return stages_[current_]; }

protected: // open to tests of the module
    void bindInputs();
    void dropStates();
    // True when the values to generate from changed.
    bool readValues();
    void rebuildStages();
    void applyStage(const CAudioFilterStage& stage, int32_t i);
    // The stage's coefficients as a pooled block with one reference of the
    // caller's (the stage's own block gains one), and their count.
    double* coefficientBlock(const CAudioFilterStage& stage, int32_t& count) const;
    void runSetup(const CDCDAWOp& op, int32_t count, void* state, double* coefficients);
    void runProcess(const CDCDAWOp& op, double* out, void* state, const double* in);
    // Runs an operation with a call record of the context: each block is held
    // (one more reference) for the call, flags the operation asks for are
    // raised.
    void runOp(const CDCDAWOp& op, int32_t count, double scalar, void* const* blocks, int32_t blockCount);
    CDCDAWContext* opContext();
    // Another channel of the group, running later, with the same stage
    // operations: both run stage by stage in one pass.
    CModFilterIIRModule* stagePartner() const;
    void processPair(CModFilterIIRModule& other, const double* in);

    const CModFilterGenConfig* config_ = nullptr;
    CModuleParamSlot index_;
    bool firstSetup_ = true;
    CArray<CModuleParamSlot, 8> inputSlots_; // by input number
    uint8_t inputsChanged_ = 0;
    bool rebuild_ = false;
    int32_t currentIndex_ = 0;
    CAudioFilterGen* currentGen_ = nullptr;
    CArray<double, 8> inputValues_; // as last handed to the generator
    CArray<CStageState, 1> states_;
    // The design of the running stages and a scratch list the generator
    // fills; a generation that yields stages becomes the design.
    CAudioFilterStageList stages_[2];
    int32_t current_ = 0;
    int32_t generations_ = 0;
    CDCDAWContext* ownContext_ = nullptr; // when the process context lends none
    CChannelPairing pairing_;
};

class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    static constexpr const char* kOwnNames[] = {"count", "index", "points"};

    // The terminal's init, then (from a CModFilterIIRDef) the generator
    // configuration of the modules.
    CError* init() override;
    const CModFilterGenConfig& config() const { return config_; }
    // For processes set up by hand (tests): the configuration to use.
    void setConfig(const CModFilterGenConfig& config) { config_ = config; }

private:
    CModFilterGenConfig config_;
};

} // namespace zel
