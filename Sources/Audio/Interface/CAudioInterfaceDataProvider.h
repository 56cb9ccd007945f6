#pragma once
// What the interface base (CAudioInterfaceBase) asks of the plug-in wrapper:
// the instance's channel and group counts and its sample rate for the
// editor's requests, the edits of parameter elements for the host, and the
// import of the host's channel labels. The wrapper implements it and hands
// itself to the base with `CAudioInterfaceBase::setDataProvider` when it
// starts; until then the base answers with its defaults.
//
// Threads: the counts and the rate are read on the thread that sends them,
// which may be the audio thread (after the host changed the channel counts):
// the implementation reads them without allocating and under no lock but the
// audio environment's spin lock. `beginParamEdit`, `endParamEdit` and
// `importChannelLabels` run on the thread that handles the client message
// (the main thread).

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zel {

class CAudioParam;

class CAudioInterfaceDataProvider : public CCheckedObject {
public:
    ~CAudioInterfaceDataProvider() override = default;

    // Channels of the instance's internal processing.
    virtual uint32_t getIntChannelCount() = 0;
    // Channel groups.
    virtual uint32_t getGroupCount() = 0;
    // All input channels, side-chain channels included.
    virtual uint32_t getInputChannelCount() = 0;
    virtual uint32_t getOutputChannelCount() = 0;
    virtual uint32_t getSideChainChannelCount() = 0;
    // Hz.
    virtual double getSampleRate() = 0;

    // An edit of one element of a parameter begins or ends (the host's
    // begin and end of an automation gesture). Group and element are those
    // of the client's change (group 9999: every group).
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;

    // The editor asked to take the host's channel labels over.
    virtual void importChannelLabels() = 0;
};

} // namespace zel
