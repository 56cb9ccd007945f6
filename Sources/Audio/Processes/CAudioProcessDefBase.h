#pragma once
// Definitions: configured once while the shared tree loads (main thread),
// read-only afterwards and shared by every instance without a lock.
// `createProcess` runs on the thread that builds the graph (the main thread
// while the wrapper sets an instance up, the thread that runs the graph when a
// container, stack or multiband process adds a part); it binds parameters
// through the collector, whose own locks it takes.
//
// The base of every process definition: the attributes every process kind
// reads, and the factory. A definition class implements `newProcess` (a new,
// unconfigured process of its kind); everything else is done here:
//
//   CAudioProcessBase* process = nullptr;       // the caller's slot
//   CError* err = def->createProcess(process, path, context, group, element,
//                                    context->pool0, {});
//
// `createProcess` makes a multiband process when the definition says
// "is-multiband" (and the caller does not suppress it), else a stacked one
// for "is-stacked", else the definition's own kind; configures it (path, the
// definition, context, group, element index + "stack-index-shift"); for the
// outermost process of a definition (neither suppression flag) it registers
// the definition's name remappings, binds its global parameters and shared
// storages and creates its parameter filters; then stores it in the slot
// (destroying what was there) and runs its `init`. A failing filter
// destroys the new process and leaves the slot alone; a failing `init`
// leaves the process in the slot and returns the error.
//
// Names in definitions are resolved against a process path with
// `resolvePath`: "/" = from the root, each leading "^" = one level up.

#include "Audio/Processes/CAudioInputCombiner.h"
#include "Audio/Processes/CAudioProcessDefBaseInit.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioParamCollector;
class CAudioProcessBase;
struct CAudioProcessContext;

class CAudioProcessDefBase : public CAudioProcessDefBaseInit {
public:
    // Which kinds the caller does not want: the parts of stacked and
    // multiband processes are made plain.
    struct CCreateFlags {
        bool noStack = false;
        bool noMultiband = false;
    };

    CAudioProcessDefBase();

    // Reads the attributes; a negative "stack-index-shift" fails (the other
    // fields are stored already).
    CError* init() override;
    // A new process of the definition's kind, constructed but not configured.
    virtual CAudioProcessBase* newProcess() const = 0;

    CError* createProcess(CAudioProcessBase*& slot, const CString& path, CAudioProcessContext* context,
                          uint32_t groupIndex, uint32_t elementIndex, CAudioBufferPool* pool,
                          const CCreateFlags& flags) const;

    static CString resolvePath(const CString& name, const CString& base);
    // Binds the global parameter definitions (not remapped ones) and the
    // shared storages of `definition` for the process at `path`.
    static void bindParams(const CAudioProcessDefBase& definition, const CString& path,
                           CAudioParamCollector* collector);

    const CString& getMultibandFreqParam() const { return multibandFreqParam_; }
    const CString& getMultibandCountParam() const { return multibandCountParam_; }
    const CString& getStackParam() const { return stackParam_; }
    bool isStacked() const { return stacked_; }
    bool isSmoothUpdate() const { return smoothUpdate_; }
    int32_t getStackIndexShift() const { return stackIndexShift_; }
    bool isMultiband() const { return multiband_; }
    bool isChannelStack() const { return channelStack_; }
    bool isTerminalWhole() const { return terminalWhole_; }
    bool isPrototype() const { return prototype_; }
    bool isOutOfOrder() const { return outOfOrder_; }
    int32_t getBypassStateId() const { return bypassStateId_; }
    bool isCompInput() const { return compInput_; }
    ECombineMode getCombineMode() const { return combineMode_; }

private:
    // The kind `createProcess` makes.
    CAudioProcessBase* constructProcess(const CCreateFlags& flags) const;
    // Remappings, parameters and filters of the outermost process.
    CError* registerParamObjects(CAudioProcessBase& process, const CString& path) const;

    CString multibandFreqParam_;
    CString multibandCountParam_;
    CString stackParam_;
    bool stacked_ = false;
    bool smoothUpdate_ = false;
    int32_t stackIndexShift_ = 0;
    bool multiband_ = false;
    bool terminalWhole_ = false;
    bool channelStack_ = false;
    bool prototype_ = false;
    bool outOfOrder_ = false;
    int32_t bypassStateId_ = 0;
    bool compInput_ = false;
    ECombineMode combineMode_ = ECombineMode::Sum;
};

} // namespace zel
