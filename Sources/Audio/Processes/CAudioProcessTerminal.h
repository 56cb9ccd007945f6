#pragma once
// Audio thread for `update`, `process` and `reset`; `init` where the process
// is created (main thread while the graph is built, or the audio thread when
// a multiband or stacked process makes parts), binding through the
// collector's spin lock. Reconfiguration takes modules from the spare list,
// slot records and arrays from the pooled allocator; processing allocates
// only pooled sample blocks. No lock.
//
// A terminal process hosts one module per channel id of its input port 0 (or
// one module for the whole port), passes parameter changes to the modules
// they concern, and, for a smooth change, replaces a module by a freshly
// configured copy and crossfades from the old copy to the new one with a
// raised cosine over the crossfade length:
//
//   old weight w(k) = 0.5 + 0.5 cos(k pi / N), k = 0 .. N-1,
//
// after passing the old output for the extra latency the new copy reports.
// A crossfade of 0 samples mixes nothing. Modules are never destroyed while
// the terminal lives: retired ones wait in the spare list for reuse.
//
// When a bypass state of its container takes the terminal out of the chain
// or puts it back, the terminal fades between its modules' outputs and their
// inputs (the signal the chain has without it) with the same raised cosine
// over the same length (`beginBypassFade`). The modules have no latency of
// their own there (the product's bypass modules).
//
// Limits: channel ids 0 to 15 and 32 output records; more are refused with a
// log line.

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CString.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioParamInfo;

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    static constexpr double kMinCrossfadeSeconds = 0.0001;
    static constexpr int32_t kMaxOutputRecords = 32;
    static constexpr int32_t kMaxChannelIds = 16;

    // One module parameter as the definition allocates it.
    struct CModuleParamDecl {
        int32_t id = 0;
        CString fullName;                         // resolved against the process path
        const CAudioParamInfo* info = nullptr;    // the definition's parameter, or null
        bool smooth = false;                      // "is-smooth-update"
        bool allGroups = false;                   // "use-all-groups"
        bool allElements = false;                 // "use-all-elements"
    };
    // What the definition sets for the whole terminal.
    struct CTerminalOptions {
        double crossfadeSeconds = 0.0; // "xfade-length"; raised to kMinCrossfadeSeconds
        bool smoothUpdate = false;     // "is-smooth-update"
        bool wholePort = false;        // "is-terminal-whole"
    };
    // One entry of the module-parameter table.
    struct CModuleParam {
        int32_t id;
        uint32_t changeWord;
        uint8_t smooth;
        uint8_t allGroups;
        const CAudioParamStorage* storage;
    };
    // One weight oscillator per output channel: w_old = 0.5 + g.
    struct CFadeOscillator {
        double g;
        double previous;
        double c;
    };
    // The weight oscillator of a fade over `length` samples (at least 1): g
    // starts at 0.5 and follows 0.5 cos(pi k / length).
    static CFadeOscillator fadeOscillator(int32_t length);
    struct CModuleSlot : CZelMemAllocator {
        CAudioModule* module = nullptr;   // current; its outputs are the slot's
        CAudioModule* fadedOut = nullptr; // during a crossfade, the old copy
        uint8_t crossfading = 0;
        uint8_t finished = 0; // set by the timed flag
        uint8_t pending = 0;  // a further smooth change arrived meanwhile
        int32_t delayLeft = 0;
        int32_t fadeLeft = 0;
        CArray<CFadeOscillator, 2> oscillators;
    };

    CAudioProcessTerminalBase();
    ~CAudioProcessTerminalBase() override;

    // Before `init` of a terminal without a definition: its module parameters
    // and options (a definition gives them itself).
    void setTerminalOptions(const CTerminalOptions& options) { options_ = options; }
    void addModuleParamDecl(const CModuleParamDecl& decl) { decls_.push_back(decl); }

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    double beginBypassFade(EBypassFade direction) override;
    bool beginOutputFade(EOutputFade direction, double seconds) override;
    // A new module of the terminal's kind, every base field at its default.
    virtual CAudioModule* createModule() = 0;

    // The storage of module parameter `id`, stored into `result`; a missing
    // id leaves `result` as it is and logs "regModuleParam error %i".
    void regModuleParam(int32_t id, const CAudioParamStorage** result);
    // For modules reading another port: out[k] is the reference of port
    // `port`'s channel matching channels[k] (channel and group); with n = 1 a
    // channel of the same group stands in when none matches exactly.
    void findParamSlots(CAudioProcessChannel* const** out, CAudioProcessChannel* const* const* channels, int32_t n,
                        int32_t port) const;

    // --- inspection
    int32_t getSlotCount() const { return slots_.count(); }
    const CModuleSlot& slotAt(int32_t i) const { return *slots_[i]; }
    int32_t getSpareCount() const { return spares_.count(); }
    CAudioModule* spareAt(int32_t i) const { return spares_[i]; }
    int32_t getCrossfadingCount() const { return crossfading_.count(); }
    int32_t getCrossfadeLength() const { return crossfadeLength_; }
    double getCrossfadeSeconds() const { return crossfadeSeconds_; }
    int32_t getParamCount() const { return params_.count(); }
    const CModuleParam& paramAt(int32_t i) const { return params_[i]; }
    int32_t getHighestParamId() const { return highestId_; }
    int32_t getOutputRecordCount() const { return outputCount_; }
    // The run list without its closing null.
    int32_t getRunCount() const { return runList_.count() > 0 ? runList_.count() - 1 : 0; }
    CAudioModule* runAt(int32_t i) const { return runList_[i]; }

private:
    void takeDefinition(const CAudioProcessDefBase& definition);
    CModuleSlot* newSlot(uint32_t groupIndex, int32_t channelId);
    void removeSlot(int32_t index);
    CAudioModule* placeModule();
    void retire(CAudioModule*& module);
    void buildSlots();
    void buildPerChannelSlots(CArray<CAudioModule*, 8>& added);
    void configureOutputs(CAudioModule& module) const;
    void cancelCrossfades();
    void endCrossfade(CModuleSlot& slot);
    void readAllParams(CAudioModule& module);
    void clearIdFlags(CAudioModule& module);
    void markChanged(CAudioModule& module, int32_t id);
    bool applyParamChanges();
    void retireCrossfades();
    bool startCrossfade(CModuleSlot& slot);
    bool sameOutputIds(const CAudioModule& a, const CAudioModule& b) const;
    void startOscillators(CModuleSlot& slot, int32_t channels);
    void mixCrossfade(CModuleSlot& slot);
    void mixBypassFade();
    void scaleOutputFade();
    void deliverOutputs();
    void publishFormat();
    void rebuildOutputList();
    void rebuildRunList();

    CTerminalOptions options_;
    std::vector<CModuleParamDecl> decls_; // main thread, before init
    CAudioModuleOutput* outputRecords_[kMaxOutputRecords] = {};
    int32_t outputCount_ = 0;
    uint8_t republish_ = 0;
    uint8_t outputListDirty_ = 0;
    uint8_t runListDirty_ = 0;
    CArray<CModuleSlot*, 8> slots_;     // owned
    CArray<CAudioModule*, 8> runList_;  // ends with null
    CArray<CAudioModule*, 8> spares_;   // owned
    CArray<CModuleSlot*, 8> crossfading_;
    int32_t crossfadeLength_ = 0;
    double crossfadeSeconds_ = kMinCrossfadeSeconds;
    int32_t highestId_ = -1;
    CArray<CModuleParam, 2> params_; // sized once: the bindings point into it

    // The fade between the modules' outputs and their inputs.
    enum class EBypassMix : uint8_t {
        kNone,      // the outputs
        kFromInput, // from the inputs to the outputs
        kToInput,   // from the outputs to the inputs
        kInputOnly, // the inputs, until the container removes the terminal
    };
    EBypassMix bypassMix_ = EBypassMix::kNone;
    bool bypassFadeStarting_ = false; // the length is known at the first block
    int32_t bypassFadeLeft_ = 0;
    CArray<CFadeOscillator, 2> bypassOscillators_; // one per output, in slot order

    // The fade of the outputs themselves, in or out (a switch's crossfade).
    enum class EOutputMix : uint8_t { kNone, kFadingIn, kFadingOut, kSilent };
    EOutputMix outputMix_ = EOutputMix::kNone;
    double outputFadeSeconds_ = 0.0;
    bool outputFadeStarting_ = false;
    int32_t outputFadeLeft_ = 0;
    CArray<CFadeOscillator, 2> outputOscillators_;
};

// The process of one module kind.
template <typename TModule>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    CAudioModule* createModule() override { return new TModule(); }
};

} // namespace zel
