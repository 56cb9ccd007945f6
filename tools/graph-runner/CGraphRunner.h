#pragma once
// Main thread only (one thread at a time): building, setting parameters and
// running blocks all happen on the caller's thread, as in an offline render.
//
// Runs a process graph of the product data outside a host: one instance root
// with its audio environment and parameter collector, the process of a
// definition fed by a source of interleaved channels (each pair of channels
// one group: channels 0 and 1 in group 0), and an output process behind it
// whose input the runner hands back interleaved. The graph-run tool, the
// tests of whole graphs and the benchmarks use it.
//
//   CGraphRunner runner;
//   CError* e = runner.build({.definition = "audio.modMain", .processPath = "plugin.modMain"});
//   if (!e) {
//       runner.resume();                          // as the plug-in's start: the graph made whole
//       runner.suspend();
//       e = runner.setParam("plugin.modMain.bypass-enable", "1");
//   }
//   if (!e) {
//       runner.resume();                          // the settings reach the graph ...
//       runner.suspend();                         // ... and their crossfades end
//       runner.resume();
//       CDenormalGuard guard;
//       runner.processBlock(in, out, frames);     // frames <= options' block size
//   }
//
// `resume` and `suspend` run the graph as the plug-in wrapper's resume and
// suspend do, so that a render equals the plug-in's for the same settings: a
// graph makes parts of itself at its first block (the stacked bands with
// their parameter filters), and settings made before those exist would miss
// the filters that derive further parameters from them.
//   runner.getLatency();                          // the environment's latency

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamRemapRule.h"
#include "Audio/Processes/CAudioProcessContext.h"
#include "Core/CString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zel {

class CAudioEnv;
class CAudioParamCollector;
class CAudioProcessBase;
class CError;
class CObject;

class CGraphRunner {
public:
    static constexpr int32_t kMaxChannels = 16;   // channel ids 0 to 15
    static constexpr int32_t kMaxBlockFrames = 8192;

    struct COptions {
        // Definitions by full name in the shared object tree.
        CString definition = CString("audio.modMain");
        CString processPath = CString("plugin.modMain");
        CString outputDefinition = CString("audio.modOutput"); // a plain output process when absent
        double sampleRate = 44100.0;
        int32_t blockFrames = 512;
        int32_t channels = 2;
    };

    CGraphRunner();
    ~CGraphRunner();
    CGraphRunner(const CGraphRunner&) = delete;
    CGraphRunner& operator=(const CGraphRunner&) = delete;

    // Makes the instance root, its environment and collector, and the graph.
    // Needs "audio:audio-env" and "audio:param-collector" registered and the
    // definitions loaded in the shared object. Once per runner.
    CError* build(const COptions& options);

    // Rules by which a parameter without a definition finds one ("plugin" to
    // "audio" in the product), used by `setParam`.
    void addDefinitionRule(const CString& from, const CString& to);

    // Plain stored values of the instance's parameter `name` (followed
    // through the instance's name remappings): numbers separated by "," per
    // element and by ";" per group, from group 0. The change reaches the
    // graph before the next block.
    CError* setParam(const std::string& name, const std::string& values);

    // The wrapper's resume: the pending changes applied with a silent frame.
    void resume();
    // The wrapper's suspend: a silent frame, then the graph's states reset
    // (running crossfades end).
    void suspend();

    // One block of `frames` (1 to the options' block size) interleaved frames
    // of the options' channel count in, the same out; a channel the output
    // does not deliver is written as zeros.
    void processBlock(const double* in, double* out, int32_t frames);

    int32_t getLatency() const;
    CAudioParamCollector* getCollector() const { return collector_; }
    CAudioEnv* getEnv() const { return env_; }
    CAudioProcessBase* getMainProcess() const { return main_; }
    const COptions& getOptions() const { return options_; }

private:
    class CSource;

    CError* buildInstance();
    CError* buildGraph();
    void applyPendingChanges();
    void processSilentFrame();
    void collectOutput(double* out, int32_t frames);
    void tearDown();

    COptions options_;
    CAudioParamRemapRules ownRules_; // process path to definition
    CAudioParamRemapRules rules_;
    CAudioBufferPool pool_;
    CAudioProcessContext context_;
    CObject* root_ = nullptr;
    CAudioEnv* env_ = nullptr;
    CAudioParamCollector* collector_ = nullptr;
    std::unique_ptr<CSource> source_;
    CAudioProcessBase* main_ = nullptr;
    CAudioProcessBase* output_ = nullptr;
    CString outputPath_;
};

} // namespace zel
