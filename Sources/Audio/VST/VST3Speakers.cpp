#include "Audio/VST/VST3Speakers.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <iterator>

namespace zel::vst3 {

namespace {

struct CDefaultLayout {
    int32_t channels;
    SpeakerArrangement arrangement;
};
// Largest first: the first entry that fits is taken.
constexpr CDefaultLayout kDefaultLayouts[] = {
    {8, 0x63F}, // L R C Lfe Ls Rs Sl Sr
    {7, 0x63B}, // L R Lfe Ls Rs Sl Sr
    {6, 0x3F},  // L R C Lfe Ls Rs
    {5, 0x3B},  // L R Lfe Ls Rs
    {4, 0x10B}, // L R Lfe S
    {3, 0x103}, // L R S
    {2, 0x3},   // L R
    {1, 0x80000}, // M
};

constexpr const char* kSpeakerNames[] = {"L",   "R",   "C",   "Lfe", "Ls",   "Rs",  "Lc",  "Rc",  "S",   "Sl",
                                         "Sr",  "Tm",  "Tfl", "Tfc", "Tfr",  "Trl", "Trc", "Trr", "Lfe2", "M",
                                         "B-W", "B-X", "B-Y", "B-Z", "Tsl",  "Tsr", "Lcs", "Rcs"};

int32_t channelCount(SpeakerArrangement arrangement)
{
    return Steinberg::Vst::SpeakerArr::getChannelCount(arrangement);
}

constexpr SpeakerArrangement kMono = 0x80000;
constexpr SpeakerArrangement kStereo = 0x3;

} // namespace

SpeakerArrangement defaultArrangement(int32_t channels)
{
    for (const CDefaultLayout& layout : kDefaultLayouts)
        if (layout.channels <= channels)
            return layout.arrangement;
    return kMono;
}

const char* speakerName(uint32_t bit)
{
    return bit < std::size(kSpeakerNames) ? kSpeakerNames[bit] : "";
}

void speakerLabels(SpeakerArrangement arrangement, CStringArray& labels)
{
    labels.clear();
    for (uint32_t bit = 0; bit < 64; ++bit)
        if ((arrangement >> bit) & 1)
            labels.add(speakerName(bit));
}

bool negotiateBuses(const SpeakerArrangement* inputs, int32_t numInputs, const SpeakerArrangement* outputs,
                    int32_t numOutputs, const CBusLimits& limits, CBusChoice& choice)
{
    if (numInputs < 1 || numOutputs < 1 || inputs == nullptr || outputs == nullptr)
        return false;
    const int32_t max = std::max(limits.maxChannels, int32_t(1));
    CBusChoice c;
    c.input = inputs[0];
    c.output = outputs[0];
    int32_t nIn = channelCount(c.input);
    int32_t nOut = channelCount(c.output);
    const int32_t nSc = (numInputs >= 2 && limits.useSideChain) ? channelCount(inputs[1]) : 0;

    if (nIn < 1 || nIn > max) {
        c.input = defaultArrangement(max);
        nIn = channelCount(c.input); // the largest layout may hold fewer than the limit
        c.accepted = false;
    }
    if (nOut > max) {
        c.output = defaultArrangement(max);
        nOut = channelCount(c.output);
        c.accepted = false;
    }
    if (nSc >= 3) {
        c.sideChain = kStereo;
        c.accepted = false;
    } else if (nSc >= 1) {
        c.sideChain = inputs[1];
    }
    if (nIn != nOut) {
        if (limits.symmetricIO) {
            c.input = c.output = defaultArrangement(std::max(nIn, nOut));
            c.accepted = false;
        } else if (!(nIn == 1 || nOut == 2)) {
            c.input = kMono;
            c.output = kStereo;
            c.accepted = false;
        }
    }
    choice = c;
    return true;
}

} // namespace zel::vst3
