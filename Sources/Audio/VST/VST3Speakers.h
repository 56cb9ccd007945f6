#pragma once
// Speaker arrangements of the VST3 binding: the default arrangement for a
// channel count, the speakers' names, and the negotiation of the host's
// proposed arrangements against what the instance can run. Pure functions;
// any thread.

#include "Core/CStringArray.h"

#include <pluginterfaces/vst/vsttypes.h>

namespace zel::vst3 {

using Steinberg::Vst::SpeakerArrangement;

// The arrangement of the largest default layout that has at most `channels`
// channels (8: L R C Lfe Ls Rs Sl Sr, ..., 2: stereo, 1: mono); mono below 1.
SpeakerArrangement defaultArrangement(int32_t channels);
// "L", "R", "C", ... for bits 0 to 27; empty beyond.
const char* speakerName(uint32_t bit);
// The names of the arrangement's speakers in bit order (the host's channel
// labels), replacing what `labels` held.
void speakerLabels(SpeakerArrangement arrangement, CStringArray& labels);

struct CBusLimits {
    int32_t maxChannels = 2;   // the instance's internal channel count
    bool useSideChain = false; // a second input bus is the side-chain
    bool symmetricIO = false;  // input and output have the same count
};

struct CBusChoice {
    SpeakerArrangement input = 0;
    SpeakerArrangement output = 0;
    SpeakerArrangement sideChain = 0; // 0: no side-chain bus
    bool accepted = true;             // false: something was replaced
};

// The arrangements in force after the host proposed `inputs` and `outputs`.
// False without at least one input and one output (then `choice` is not
// touched).
bool negotiateBuses(const SpeakerArrangement* inputs, int32_t numInputs, const SpeakerArrangement* outputs,
                    int32_t numOutputs, const CBusLimits& limits, CBusChoice& choice);

} // namespace zel::vst3
