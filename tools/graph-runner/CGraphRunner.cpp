/*
 * Builds and drives a small audio graph by hand: a source feeds the main process, which feeds an
 * output process. build makes the root with its environment and collector first, since the
 * processes are created with a context pointing at both. setParam leaves its changes with the
 * collector, and every block or silent frame starts by applying them. The source then delivers the
 * input, the main process runs, the output gathers its blocks, and the environment's time moves
 * on.
 */
#include "graph-runner/CGraphRunner.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeOptions.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CError.h"
#include "Core/CObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zel {

// Delivers the runner's interleaved input as one block per channel: channel
// c has id c and group c / 2, latency 0.
class CGraphRunner::CSource : public CAudioProcessBase {
public:
    // Announces the fixed channel layout once. Four channels give the entries {0, 0, 0}, {1, 0,
    // 0}, {2, 1, 0} and {3, 1, 0}.
    CSource(CAudioBufferPool& pool, int32_t channels, double rate)
        : channels_(channels)
    {
        CSetup setup;
        setup.pool = &pool;
        configure(setup);
        std::vector<CFormatEntry> format;
        for (int32_t c = 0; c < channels; ++c)
            format.push_back({c, uint32_t(c / 2), 0});
        setOutputFormat(format.data(), channels, rate);
    }
    // Splits the interleaved input into one pool block per channel. With two channels, frame 3 of
    // channel 1 comes from in[7]. The block length follows from `frames`, so it may differ from
    // call to call.
    void deliver(const double* in, int32_t frames)
    {
        for (int32_t c = 0; c < channels_; ++c) {
            auto* block = static_cast<double*>(getPool()->alloc(frames * int32_t(sizeof(double))));
            for (int32_t i = 0; i < frames; ++i)
                block[i] = in[size_t(i) * size_t(channels_) + size_t(c)];
            deliverBlock(c, block);
        }
        setOutputBlockLength(frames);
    }

private:
    int32_t channels_;
};

namespace {

const char* const kLocation = "graph-runner/CGraphRunner";

// The line is passed in, so that the record names the check that failed and not this helper.
CError* failure(int32_t line, const char* message, const CString& argument = CString::empty())
{
    return CError::add(nullptr, kLocation, line, CString::empty(), message, argument);
}

// "1.5,2;0" as groups of numbers; false on anything that is not a decimal
// number.
bool parseGroups(const std::string& text, std::vector<std::vector<double>>& groups)
{
    size_t start = 0;
    while (true) {
        // A missing separator gives npos, which min turns into the end of the text. In "1.5,2;0"
        // the first group ends at 5 and holds 1.5 and 2; the second starts at 6, ends at 7, the
        // text's size, and holds 0.
        const size_t end = std::min(text.find(';', start), text.size());
        std::vector<double>& group = groups.emplace_back();
        size_t at = start;
        while (true) {
            const size_t stop = std::min(text.find(',', at), end);
            const std::string number = text.substr(at, stop - at);
            char* parsed = nullptr;
            const double value = std::strtod(number.c_str(), &parsed);
            // strtod reads nothing from an empty piece and leaves `parsed` at its end, which would
            // pass as a full match. The test for empty therefore refuses "", "1,,2" and "1;".
            if (number.empty() || parsed != number.c_str() + number.size())
                return false;
            group.push_back(value);
            if (stop == end)
                break;
            at = stop + 1;
        }
        if (end == text.size())
            return true;
        start = end + 1;
    }
}

} // namespace

CGraphRunner::CGraphRunner() = default;

CGraphRunner::~CGraphRunner()
{
    tearDown();
}

// Also runs on a graph that was built only in part or not at all, hence the null checks. All
// connections are cut before a process is deleted, so that none is left linked to a deleted
// neighbour.
void CGraphRunner::tearDown()
{
    if (source_ != nullptr)
        source_->disconnect();
    for (CAudioProcessBase* p : {main_, output_})
        if (p != nullptr)
            p->disconnect();
    // The processes go before the collector their bindings live in.
    delete main_;
    delete output_;
    main_ = nullptr;
    output_ = nullptr;
    // env_ and collector_ were created as children of root_, so they are not deleted one by one,
    // only forgotten.
    source_.reset();
    if (root_ != nullptr)
        CObject::destroy(root_);
    root_ = nullptr;
    env_ = nullptr;
    collector_ = nullptr;
}

// The rules are read when setParam meets a parameter without a definition, so add them before that
// call; build does not use them.
void CGraphRunner::addDefinitionRule(const CString& from, const CString& to)
{
    CAudioParamRemapRule* rule = rules_.add();
    rule->from = from;
    rule->to = to;
}

// root_ marks a runner as used. Options out of range are refused before it is set, so build can be
// called again with better ones; a failure later on leaves it set, and the runner cannot be built
// again.
CError* CGraphRunner::build(const COptions& options)
{
    if (root_ != nullptr)
        return failure(__LINE__, "The graph is built already.");
    if (options.channels < 1 || options.channels > kMaxChannels)
        return failure(__LINE__, "The channel count must be 1 to 16.");
    if (options.blockFrames < 1 || options.blockFrames > kMaxBlockFrames)
        return failure(__LINE__, "The block size must be 1 to 8192 frames.");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(options.sampleRate >= 1000.0 && options.sampleRate <= 1536000.0))
        return failure(__LINE__, "The sample rate must be 1000 to 1536000 Hz.");
    options_ = options;
    // A parameter below the process takes the definition below its
    // definition, before any rule of the caller's.
    CAudioParamRemapRule* own = ownRules_.add();
    // With the default options "plugin.modMain." maps to "audio.modMain.". The final dot keeps the
    // rule to names below the process.
    own->from = CString::concat(options.processPath, ".");
    own->to = CString::concat(options.definition, ".");
    if (CError* e = buildInstance())
        return CError::add(e, ZEL_HERE);
    if (CError* e = buildGraph())
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

CError* CGraphRunner::buildInstance()
{
    root_ = CObject::createPlain();
    root_->makeRoot(nullptr);
    CError* e = root_->createChild(&env_, CString("audio:audio-env"), CString("audio-env"), false, nullptr, nullptr);
    if (e == nullptr) {
        CAttrMap attrs;
        // The collector's attribute names the environment, which is why the environment is created
        // first.
        attrs.get("env").setText("^audio-env");
        e = root_->createChild(&collector_, CString("audio:param-collector"), CString("param-collector"), false,
                               nullptr, &attrs);
    }
    if (e != nullptr)
        return CError::add(e, ZEL_HERE);
    env_->setSampleRate(options_.sampleRate);
    // createProcess receives the address of this context, which is therefore a member and is
    // filled before buildGraph runs.
    context_.env = env_;
    context_.collector = collector_;
    context_.pool0 = &pool_;
    return nullptr;
}

CError* CGraphRunner::buildGraph()
{
    // A missing shared object, a missing name and an object that is no process definition all end
    // as a null definition and give the same error.
    CObject* shared = CObject::getSharedObject();
    const auto* definition = shared != nullptr ? dynamic_cast<const CAudioProcessDefBase*>(
                                                     shared->findObject(options_.definition))
                                               : nullptr;
    if (definition == nullptr)
        return failure(__LINE__, "No process definition '%1' in the product data.", options_.definition);
    if (CError* e = definition->createProcess(main_, options_.processPath, &context_, 0, 0, &pool_, {}))
        return CError::add(e, ZEL_HERE);

    const std::string path = options_.processPath.toStdString();
    // The output is placed beside the main process under the path's first part: "plugin.modMain"
    // gives "plugin.modOutput". A path without a dot is taken whole.
    outputPath_ = CString::fromUtf8(path.substr(0, path.find('.')) + ".modOutput");
    // `shared` needs no second test, since a definition was found through it above.
    const auto* outputDef = dynamic_cast<const CAudioProcessDefBase*>(shared->findObject(options_.outputDefinition));
    if (outputDef != nullptr) {
        if (CError* e = outputDef->createProcess(output_, outputPath_, &context_, 0, 0, &pool_, {}))
            return CError::add(e, ZEL_HERE);
    } else {
        // Without a usable output definition a plain CModOutput is set up here by hand, with the
        // same pool, context and environment that a defined one gets through createProcess.
        auto* output = new CModOutput();
        CAudioProcessBase::CSetup setup;
        setup.pool = &pool_;
        setup.context = &context_;
        output->configure(setup);
        output->setAudioEnv(env_);
        output_ = output;
    }
    source_ = std::make_unique<CSource>(pool_, options_.channels, options_.sampleRate);
    source_->connectOutput(main_, 0, 0);
    main_->connectOutput(output_, 0, 0);
    // Changes queued while the processes were created reach the bindings before the first block.
    applyPendingChanges();
    return nullptr;
}

// Checks the text against the parameter's layout and sets one change per group. Nothing reaches
// the graph here: the changes wait in the collector until applyPendingChanges.
CError* CGraphRunner::setParam(const std::string& name, const std::string& values)
{
    if (collector_ == nullptr)
        return failure(__LINE__, "The graph is not built.");
    const CString fullName = CString::fromUtf8(name);
    std::vector<std::vector<double>> groups;
    if (!parseGroups(values, groups))
        return failure(__LINE__, "'%1' is not a list of numbers (\",\" between elements, \";\" between groups).",
                       CString::fromUtf8(values));
    CAudioParam* param = collector_->getSharedParamRemapped(fullName);
    // The process's own rule goes first; the caller's rules are tried only if it has left the
    // parameter without a definition.
    for (const CAudioParamRemapRules* rules : {&ownRules_, &rules_})
        if (param->getDefinition() == nullptr)
            param->resolveDefinition(*rules, nullptr, {});
    const CAudioParamInfo* info = param->getDefinition();
    if (info == nullptr)
        return failure(__LINE__, "No parameter '%1' in the instance.", fullName);
    const CAudioParamLayout layout = info->getLayout();
    if (layout.holdsItems())
        return failure(__LINE__, "'%1' holds texts or raw data, not numbers.", fullName);
    if (layout.singleGroup && groups.size() > 1)
        return failure(__LINE__, "'%1' has a single group.", fullName);
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<double>& group = groups[g];
        // With an element size of 2, "1,2,3,4" makes two elements, while "1,2,3" leaves a
        // remainder and is refused.
        const size_t elements = group.size() / size_t(layout.elementSize);
        if (group.size() % size_t(layout.elementSize) != 0 || (layout.singleElement && elements > 1))
            return failure(__LINE__, "Wrong number of values for '%1'.", fullName);
        if (g >= size_t(CAudioParamChange::kMaxGroups))
            return failure(__LINE__, "Too many groups for '%1'.", fullName);
        CAudioParamChange change;
        change.group = int32_t(g);
        change.elementCount = int32_t(elements);
        change.setCount = true;
        change.layout = layout;
        change.values = group.data();
        if (!change.hasValidShape())
            return failure(__LINE__, "Too many values for '%1'.", fullName);
        param->setValues(change, nullptr, {});
    }
    return nullptr;
}

// The audio thread's chunk step: pending parameter changes reach the
// bindings.
void CGraphRunner::applyPendingChanges()
{
    // A null list means nothing is pending. A list once taken belongs to this function, which
    // frees it after applying it.
    if (CAudioParamChangeList* taken = collector_->takeChanges()) {
        collector_->applyChanges(*taken);
        CAudioParamCollector::freeChangeList(taken);
    }
}

// The guard is set here because processBlock sets none: there the caller holds it around its whole
// run of blocks.
void CGraphRunner::resume()
{
    CDenormalGuard guard;
    processSilentFrame();
}

// The silent frame comes first, so that pending changes are applied and the crossfades they start
// are ended by the resets.
void CGraphRunner::suspend()
{
    CDenormalGuard guard;
    processSilentFrame();
    main_->reset();
    output_->reset();
}

// The steps of processBlock for one frame of zeros, with the output gathered and released unread.
// Each call moves the running time by one frame, so a resume and a suspend together move it by
// two.
void CGraphRunner::processSilentFrame()
{
    const std::vector<double> zeros(size_t(options_.channels), 0.0);
    applyPendingChanges();
    source_->deliver(zeros.data(), 1);
    main_->process();
    output_->gatherInputs();
    output_->releaseBuffers();
    env_->advanceRunningTime(1);
}

// The time advances last, so that the whole block is processed at the time of its first frame.
void CGraphRunner::processBlock(const double* in, double* out, int32_t frames)
{
    applyPendingChanges();
    source_->deliver(in, frames);
    main_->process();
    collectOutput(out, frames);
    env_->advanceRunningTime(frames);
}

void CGraphRunner::collectOutput(double* out, int32_t frames)
{
    const int32_t channels = options_.channels;
    // Zeros first, because the loop below skips channels that the output does not deliver.
    std::fill(out, out + size_t(frames) * size_t(channels), 0.0);
    output_->gatherInputs();
    const CAudioProcessBase::CInputPort* port = output_->port0();
    const int32_t count = port != nullptr ? port->channelCount : 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t channel = port->records[k].channel;
        const double* block = port->block(k);
        // The channel id is the offset within an interleaved frame; an id outside the range would
        // write into a neighbouring frame or past the buffer.
        if (block == nullptr || channel < 0 || channel >= channels)
            continue;
        for (int32_t i = 0; i < frames; ++i)
            out[size_t(i) * size_t(channels) + size_t(channel)] = block[i];
    }
    // The port's blocks are read up to here, so they are released only after the copy.
    output_->releaseBuffers();
}

int32_t CGraphRunner::getLatency() const
{
    return env_ != nullptr ? env_->getLatency() : 0;
}

} // namespace zel
