// zel-graph-run: renders a process graph of the product data offline.
//   zel-graph-run [--rate R] [--block N] [--channels C] [--set NAME=PLAIN]...
//                 [--def PATH] [--tree FILE] INPUT OUT.f64
// Builds one instance's parameter collector and the process of definition
// PATH (default "audio.modMain", made as "plugin.modMain"; any other path P
// as "plugin.P") with the output process "audio.modOutput" behind it, runs
// INPUT through it in blocks of N frames (default 512) at R Hz (default
// 44100) with C channels (default 2; each pair of channels one group) under
// flush-to-zero and denormals-are-zero, writes the output as interleaved
// little-endian doubles, and prints "latency N" (the environment's latency).
// When the graph holds a latency uniformer, "chain-latency N" (the latency
// arriving at the uniformer) and "uniformer-delay N" (the delay it pads
// with) come before it. The oversampling chain of "modMain" follows
// --set plugin.modMain.oversampling=F (0 Auto, 1 to 4 for 1X to 8X) and
// --set plugin.modMain.lp-oversampling-enable=1 (linear phase).
//
// The settings are made, the graph starts as the plug-in starts it (resumed
// and suspended: a silent frame, another, a reset), the settings are made
// again (the parameter filters of the parts the graph made at its first
// frame derive their parameters for every group), the graph is resumed and
// suspended again (the settings settle) and resumed for the input: the
// render equals the plug-in's for the same settings made before a host
// activates it.
//
// --set gives plain stored values (a gain as a factor) of a parameter by its
// full name in the instance: elements separated by ",", groups by ";":
//   --set plugin.modMain.modZDR33.eq-params.gain=1.995,1,1
//   --set plugin.modMain.io-params.channel-group-solo=0;1
// --tree loads a further compiled tree into the shared object after the
// product data (definitions of one's own, for tests and experiments).
// INPUT: "sine:FREQ:AMP:SECONDS", "impulse:SECONDS" (1 at frame 0 in every
// channel) or a file of interleaved little-endian doubles.
// Exit status: 0 done, 1 an error (on standard error), 2 a wrong command line.

#include "common/ToolFiles.h"

#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CModLatencyUniformer.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "ZdrProduct.h"
#include "graph-runner/CGraphRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace zel;

namespace {

int usage()
{
    std::fputs("usage: zel-graph-run [--rate R] [--block N] [--channels C] [--set NAME=PLAIN]...\n"
               "                     [--def PATH] [--tree FILE] INPUT OUT.f64\n"
               "INPUT: sine:FREQ:AMP:SECONDS, impulse:SECONDS or a file of interleaved little-endian doubles\n",
               stderr);
    return 2;
}

bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseCount(const std::string& text, int32_t& value)
{
    double number = 0;
    if (!parseNumber(text, number) || number != std::floor(number) || number < 1 || number > 1e9)
        return false;
    value = int32_t(number);
    return true;
}

struct Options {
    CGraphRunner::COptions graph;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string tree;
    std::string input;
    std::string output;
};

bool parseCommandLine(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue) {
            if (!parseNumber(argv[++i], o.graph.sampleRate))
                return false;
        } else if (arg == "--block" && hasValue) {
            if (!parseCount(argv[++i], o.graph.blockFrames))
                return false;
        } else if (arg == "--channels" && hasValue) {
            if (!parseCount(argv[++i], o.graph.channels))
                return false;
        } else if (arg == "--set" && hasValue) {
            const std::string set = argv[++i];
            const size_t equals = set.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            o.sets.emplace_back(set.substr(0, equals), set.substr(equals + 1));
        } else if (arg == "--def" && hasValue) {
            const std::string def = argv[++i];
            if (def.empty())
                return false;
            o.graph.definition = CString::fromUtf8(def);
            const bool product = def.rfind("audio.", 0) == 0;
            o.graph.processPath = CString::fromUtf8("plugin." + (product ? def.substr(6) : def));
        } else if (arg == "--tree" && hasValue) {
            o.tree = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return false;
    o.input = positional[0];
    o.output = positional[1];
    return true;
}

CError* inputError(const std::string& input)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_graphrun_input '%1' is not sine:FREQ:AMP:SECONDS or impulse:SECONDS.",
                       CString::fromUtf8(input));
}

// The input as interleaved frames of `channels` channels.
CError* makeInput(const std::string& input, int32_t channels, double rate, std::vector<double>& samples)
{
    const std::vector<std::string> parts = tools::splitColons(input);
    const size_t width = size_t(channels);
    if (parts[0] == "sine" || parts[0] == "impulse") {
        const bool sine = parts[0] == "sine";
        double values[3] = {0, 0, 0}; // frequency, amplitude, seconds
        if (parts.size() != (sine ? 4u : 2u))
            return inputError(input);
        for (size_t i = 1; i < parts.size(); ++i)
            if (!parseNumber(parts[i], values[sine ? i - 1 : 2]))
                return inputError(input);
        const double frames = std::round(values[2] * rate);
        if (frames < 0 || frames * double(width) > 1e9)
            return inputError(input);
        samples.assign(size_t(frames) * width, 0.0);
        for (size_t i = 0; i < size_t(frames); ++i) {
            const double x = sine ? values[1] * std::sin(2.0 * std::numbers::pi * values[0] * double(i) / rate)
                                  : (i == 0 ? 1.0 : 0.0);
            for (size_t c = 0; c < width; ++c)
                samples[i * width + c] = x;
        }
        return nullptr;
    }
    std::string bytes;
    if (CError* e = tools::readWholeFile(input, bytes))
        return CError::add(e, ZEL_HERE);
    if (bytes.size() % (sizeof(double) * width) != 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_graphrun_frames '%1' does not hold whole frames of %2 doubles.",
                           CString::fromUtf8(input), CString::fromUtf8(std::to_string(channels)));
    samples.resize(bytes.size() / sizeof(double));
    std::memcpy(samples.data(), bytes.data(), bytes.size()); // x86-64: little-endian already
    return nullptr;
}

// The latency uniformer among the processes the main process runs, or null.
const CModLatencyUniformer* findUniformer(const CGraphRunner& runner)
{
    const auto* main = dynamic_cast<const CAudioProcess*>(runner.getMainProcess());
    if (main == nullptr)
        return dynamic_cast<const CModLatencyUniformer*>(runner.getMainProcess());
    for (int32_t i = 0; i < main->getRunCount(); ++i)
        if (const auto* uniformer = dynamic_cast<const CModLatencyUniformer*>(main->runAt(i)))
            return uniformer;
    return nullptr;
}

// Runs the whole input in blocks; the last block is filled up with silence
// and cut off again.
void render(CGraphRunner& runner, const std::vector<double>& in, std::vector<double>& out)
{
    const size_t width = size_t(runner.getOptions().channels);
    const size_t block = size_t(runner.getOptions().blockFrames);
    const size_t frames = in.size() / width;
    std::vector<double> inBlock(block * width);
    std::vector<double> outBlock(block * width);
    out.assign(in.size(), 0.0);
    CDenormalGuard guard;
    runner.resume();
    for (size_t at = 0; at < frames; at += block) {
        const size_t n = std::min(block, frames - at);
        std::fill(inBlock.begin(), inBlock.end(), 0.0);
        std::copy(in.begin() + ptrdiff_t(at * width), in.begin() + ptrdiff_t((at + n) * width), inBlock.begin());
        runner.processBlock(inBlock.data(), outBlock.data(), int32_t(block));
        std::copy(outBlock.begin(), outBlock.begin() + ptrdiff_t(n * width), out.begin() + ptrdiff_t(at * width));
    }
}

CError* run(const Options& o)
{
    for (const CCreatorRecord* const* table = productDefinition().creatorTables; *table != nullptr; ++table)
        CError::logAndRelease(CClassRegistry::instance().registerCreators(*table));
    CResourceDirectory::registerDirectory(zelProductResources);
    CObject* shared = CObject::createPlain();
    shared->makeRoot(nullptr);
    CObject::setSharedObject(shared);
    if (CError* e = CObject::loadXMLData(shared, CString("SharedData.xml"), true))
        return CError::add(e, ZEL_HERE);
    if (!o.tree.empty())
        if (CError* e = CObject::loadXMLData(shared, CString::fromUtf8(o.tree), true))
            return CError::add(e, ZEL_HERE);

    std::vector<double> in;
    if (CError* e = makeInput(o.input, o.graph.channels, o.graph.sampleRate, in))
        return CError::add(e, ZEL_HERE);
    std::vector<double> out;
    int32_t latency = 0;
    std::string uniformerLines;
    {
        CGraphRunner runner;
        runner.addDefinitionRule(CString("plugin"), CString("audio"));
        if (CError* e = runner.build(o.graph))
            return CError::add(e, ZEL_HERE);
        // Made before the plug-in's start, as the plug-in's own defaults are,
        // and again once the graph is whole, so that the parameter filters
        // of its parts (made at its first frame) derive their parameters for
        // every group.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [name, values] : o.sets)
                if (CError* e = runner.setParam(name, values))
                    return CError::add(e, ZEL_HERE);
            runner.resume(); // pass 0: the plug-in's start; pass 1: the settings settle
            runner.suspend();
        }
        render(runner, in, out);
        latency = runner.getLatency();
        if (const CModLatencyUniformer* uniformer = findUniformer(runner)) {
            uniformerLines.append("chain-latency ").append(std::to_string(uniformer->getInputLatency()));
            uniformerLines.append("\nuniformer-delay ").append(std::to_string(uniformer->getPaddingDelay()));
            uniformerLines.append("\n");
        }
    }
    if (CError* e = tools::writeWholeFile(o.output, out.data(), out.size() * sizeof(double)))
        return CError::add(e, ZEL_HERE);
    std::fputs(uniformerLines.c_str(), stdout);
    std::printf("latency %d\n", int(latency));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseCommandLine(argc, argv, options))
        return usage();
    if (CError* e = run(options))
        return tools::reportError(e, "zel-graph-run: ");
    return 0;
}
