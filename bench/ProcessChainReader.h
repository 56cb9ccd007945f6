/*
 * Turns a settled graph into two flat lists of stages by a depth-first walk. Containers only pass
 * the walk on to their children, rate changers append the same kind of stage to both channels, and
 * terminals hand their modules to a second dispatch that picks stages by module type. Anything
 * that can't be reproduced ends in failChain, so a chain that comes back has a stage for each
 * thing met, apart from those that change nothing. The one state carried between visits is the
 * last saturator input half of each channel, which its output half needs, so inputs must be
 * visited first.
 */
#pragma once
// The reference chains of the process benchmarks built from a running graph:
// ChainReader walks the graph's processes in their run order and appends to
// two PlainChannel chains (left, right) a stage for each running module with
// the settings the module holds, in the plain reference's form
// (ProcessChainPlain.h) or as the graph's own kernel (ProcessChainKernels.h).
// The graph must be settled (every part built, no fade running) and its
// filters reset; a saturator input half's window is taken over from the
// graph's by running the reference on the same silence. A process or module
// without a plain form stops the program with a message.

#include "Audio/Modules/CModBypass.h"
#include "Audio/Modules/CModFilterIIR.h"
#include "Audio/Modules/CModGain.h"
#include "Audio/Modules/CModSatFN.h"
#include "Audio/Modules/CModVereVuro.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessStack.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModProcessSeq.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "Audio/VORUD/CDCDAWFirstOrder.h"
#include "Audio/VORUD/CDCDAWHalfBand.h"
#include "Core/CString.h"
#include "ProcessChainChannel.h"
#include "ProcessChainKernels.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zel::bench {

// Being noreturn lets functions that must return a stage end in this call. std::exit does not
// unwind the stack, so the half-built stages are not destroyed on the way out.
[[noreturn]] inline void failChain(const std::string& what)
{
    std::fprintf(stderr, "plain chain from the graph: %s\n", what.c_str());
    std::exit(1);
}

// Walks the graph's processes in their run order and appends, for both
// channels, a stage with the settings each running module has: the plain
// reference's, or the graph's own kernel. `silenceBlocks`: the most blocks
// of silence the graph ran through since it was built.
enum class EStageForm { kPlain, kKernel };

// Holds a reference to the caller's two channels and plain pointers into stages already handed
// over to them, so both must stay alive while the reader is in use.
class ChainReader {
public:
    // silenceBlocks bounds the search for the saturator's state: with 3, the states after 0, 1, 2
    // and 3 blocks of silence are compared before giving up.
    ChainReader(PlainChannel (&channels)[2], EStageForm form, int32_t silenceBlocks)
        : channels_(channels), form_(form), silenceBlocks_(silenceBlocks)
    {
    }

    // Stages are appended in the order the calls reach them, which makes the chain's order the run
    // order. The pointer must not be null: it would match no type and the last branch asks it for
    // its path.
    void visit(const CAudioProcessBase* p)
    {
        if (const auto* c = dynamic_cast<const CAudioProcess*>(p)) {
            for (int32_t i = 0; i < c->getRunCount(); ++i)
                visit(c->runAt(i));
        } else if (const auto* s = dynamic_cast<const CAudioProcessStack*>(p)) {
            for (int32_t i = 0; i < s->getRunCount(); ++i)
                visit(s->runAt(i));
        } else if (const auto* q = dynamic_cast<const CModProcessSeq*>(p)) {
            // Empty places in a sequence are legal and add nothing.
            for (int32_t i = 0; i < q->getStageCount(); ++i)
                if (q->stageAt(i) != nullptr)
                    visit(q->stageAt(i));
        } else if (const auto* w = dynamic_cast<const CModProcessSwitch*>(p)) {
            // With a single child there is no choice to reproduce, so the switch itself needs no
            // stage.
            if (w->getChildCount() != 1 || w->childAt(0) == nullptr)
                failChain("a switch without exactly one child: " + path(p));
            visit(w->childAt(0));
        } else if (dynamic_cast<const CModInterpolator*>(p) != nullptr) {
            if (form_ == EStageForm::kPlain)
                both<PlainInterpolator>(p);
            else
                both<KernelInterpolator>(p);
        } else if (const auto* d = dynamic_cast<const CModDecimator*>(p)) {
            // The plain decimator just keeps samples 0, 2, 4 and so on and has no memory, so it
            // can't stand for one with delay lines.
            if (d->getDelayLineCount() != 0)
                failChain("a decimator with delay lines in minimum phase");
            if (form_ == EStageForm::kPlain)
                both<PlainDecimator>(p);
            else
                both<KernelDecimator>(p);
        } else if (const auto* t = dynamic_cast<const CAudioProcessTerminalBase*>(p)) {
            terminal(*t);
        } else if (dynamic_cast<const CModNode*>(p) == nullptr) {
            // A CModNode is passed over without a stage; any other type left here is an error.
            failChain("no plain form for " + path(p));
        }
    }

private:
    static std::string path(const CAudioProcessBase* p)
    {
        return p->getPath() != nullptr ? p->getPath()->toStdString() : std::string("?");
    }
    // Each channel gets its own object. T is built without arguments, so this suits only stages
    // without settings.
    template<typename T> void both(const CAudioProcessBase* p)
    {
        for (auto& channel : channels_) {
            auto stage = std::make_unique<T>();
            stage->name = shortName(path(p));
            channel.add(std::move(stage));
        }
    }
    static std::string shortName(const std::string& full)
    {
        // rfind from position 0 can match only at the start: "plugin.modMain.eq" becomes "eq",
        // while a path with the prefix further in stays whole.
        const std::string prefix = "plugin.modMain.";
        return full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : full;
    }
    // The modules of a terminal, channel by channel; each channel gets its
    // stages in the module's order.
    void terminal(const CAudioProcessTerminalBase& t)
    {
        if (t.getSlotCount() != 2 || t.getCrossfadingCount() != 0)
            failChain("a terminal without one settled module per channel: " + path(&t));
        // Stages are collected by the module's channel, not its slot, so slot 0 may hold channel
        // 1. One module may yield no stage or several.
        std::vector<std::unique_ptr<PlainStage>> made[2];
        for (int32_t i = 0; i < 2; ++i) {
            const CAudioModule* m = t.slotAt(i).module;
            // The channel indexes `made` here and the input-half pointers later, so it is checked
            // before either use.
            if (m->channel != 0 && m->channel != 1)
                failChain("a module of channel " + std::to_string(m->channel));
            module(*m, made[m->channel]);
        }
        for (int32_t c = 0; c < 2; ++c)
            for (auto& stage : made[c]) {
                stage->name = shortName(path(&t));
                channels_[c].add(std::move(stage));
            }
    }
    void module(const CAudioModule& m, std::vector<std::unique_ptr<PlainStage>>& out)
    {
        if (const auto* gain = dynamic_cast<const CModGainModule*>(&m)) {
            if (gain->isMuted())
                failChain("a muted gain");
            // A unity gain leaves no stage, so the left and right chains can differ in length when
            // only one side is at unity.
            if (!gain->isUnity()) {
                if (form_ == EStageForm::kPlain)
                    out.push_back(std::make_unique<PlainGain>(gain->factor()));
                else
                    out.push_back(std::make_unique<KernelGain>(gain->factor()));
            }
        } else if (const auto* sat = dynamic_cast<const CModSatFNModule*>(&m)) {
            out.push_back(form_ == EStageForm::kPlain ? plainSat(*sat) : kernelSat(*sat));
        } else if (const auto* tube = dynamic_cast<const CModVereVuroModule*>(&m)) {
            // The plain tube copies constants the graph's tube has already derived; the kernel
            // gets the raw settings and the sample rate and derives its own.
            if (form_ == EStageForm::kPlain)
                out.push_back(std::make_unique<PlainTube>(plainTubeSettings(tube->tube())));
            else
                out.push_back(std::make_unique<KernelTube>(tube->tube().settings, m.sampleRate));
        } else if (const auto* iir = dynamic_cast<const CModFilterIIRModule*>(&m)) {
            // Filter sections run in series, each as a stage of its own, in index order.
            for (int32_t k = 0; k < iir->stageCount(); ++k)
                out.push_back(form_ == EStageForm::kPlain ? filterStage(iir->stateAt(k))
                                                          : kernelFilterStage(iir->stateAt(k)));
        } else if (dynamic_cast<const CModBypassModule*>(&m) != nullptr) {
            // passes its main input block on
        } else {
            failChain("no plain form for a module");
        }
    }
    std::unique_ptr<PlainStage> plainSat(const CModSatFNModule& sat)
    {
        const PlainSatSettings s = plainSatSettings(sat.shaper());
        if (sat.isOutputHalf()) {
            if (plainSatIn_[sat.channel] == nullptr)
                failChain("an output half without input half");
            return std::make_unique<PlainSatOut>(s, plainSatIn_[sat.channel]);
        }
        auto in = std::make_unique<PlainSatIn>(s);
        // Silence still fills the window: the first RMS is sqrt(0.00001), about 0.0032, and the
        // bias terms bend that into samples that may not be zero. The sums are compared bit for
        // bit, so the block length must be the graph's too.
        if (!in->catchUpOnSilence(sat.shaper().sum(), sat.shaper().isFilled(), sat.blockLength, silenceBlocks_))
            failChain("the saturator's window after the silence is not reproduced");
        // The address stays valid when the unique_ptr moves, as the stage itself doesn't. The
        // output half reads this stage's RMS track, so in each block the input half must run
        // first, over the same number of samples.
        plainSatIn_[sat.channel] = in.get();
        return in;
    }
    std::unique_ptr<PlainStage> kernelSat(const CModSatFNModule& sat)
    {
        const CSatFNShaper& shaper = sat.shaper();
        if (sat.isOutputHalf()) {
            if (kernelSatIn_[sat.channel] == nullptr)
                failChain("an output half without input half");
            return std::make_unique<KernelSatOut>(shaper.settings, shaper.window(), kernelSatIn_[sat.channel]);
        }
        auto in = std::make_unique<KernelSatIn>(shaper.settings, shaper.window());
        if (!in->catchUpOnSilence(shaper.sum(), shaper.isFilled(), sat.blockLength, silenceBlocks_))
            failChain("the saturator's window after the silence is not reproduced");
        kernelSatIn_[sat.channel] = in.get();
        return in;
    }
    static std::unique_ptr<PlainStage> kernelFilterStage(const CModFilterIIRModule::CStageState& s)
    {
        if (s.opSet.process == nullptr)
            failChain("a filter stage without operation");
        // The state bytes are copied but the operation is kept by reference, so the graph must
        // outlive the stage. Sharing the operation object also matters to runPair, which pairs two
        // filters only if its address is the same. Plain filters start from zero history while
        // this copy takes the block as it stands, hence the need for reset filters.
        return std::make_unique<KernelFilterOp>(*s.opSet.process, s.block, s.opSet.stateSize);
    }
    // The block is untyped, so the operation's name alone decides which state layout it is read
    // as; a new branch must pair the two correctly.
    static std::unique_ptr<PlainStage> filterStage(const CModFilterIIRModule::CStageState& s)
    {
        const std::string op = s.opSet.process != nullptr ? s.opSet.process->name : "";
        if (op == "VORUD_fltbiqcommon") {
            const auto& b = *static_cast<const CDCDAWBiquadState*>(s.block);
            // PlainBiquad keeps fixed coefficients, so it could not follow a fade still under way.
            if (b.remaining > 0)
                failChain("a biquad in a fade");
            return std::make_unique<PlainBiquad>(b.active.b0, b.active.b1, b.active.b2, b.active.m1, b.active.m2);
        }
        if (op == "VORUD_flthp1") {
            const auto& f = *static_cast<const CDCDAWFirstOrderState*>(s.block);
            return std::make_unique<PlainHighPass1>(f.g);
        }
        if (op == "VORUD_flthbf10")
            return halfBand<5>(s.block);
        if (op == "VORUD_flthbf8")
            return halfBand<4>(s.block);
        failChain("no plain form for the filter operation " + op);
    }
    // K is the number of sections in each of the two chains, so "flthbf10" uses 5. It must match
    // the block's type and not exceed kMaxHalfBandSections, the size of the arrays PlainHalfBand
    // copies into.
    template<int K> static std::unique_ptr<PlainStage> halfBand(const void* block)
    {
        const auto& h = *static_cast<const CDCDAWHalfBandState<K>*>(block);
        return std::make_unique<PlainHalfBand>(K, h.a, h.b);
    }

    PlainChannel (&channels_)[2];
    EStageForm form_;
    int32_t silenceBlocks_;
    // Indexed by channel and not owned. A later input half replaces the earlier one, so an output
    // half is tied to the nearest input half before it on its channel.
    const PlainSatIn* plainSatIn_[2] = {nullptr, nullptr};
    const KernelSatIn* kernelSatIn_[2] = {nullptr, nullptr};
};

} // namespace zel::bench
