// Two threads over one instance's parameters, run under ThreadSanitizer: the
// editor thread changes parameters (single values of groups 0 to 3, batches
// handed over whole, processing switched on and off), the audio thread runs
// chunks (takes the pending list with its bounded try, applies it, reads the
// bound values). At the end the audio-side values equal the current values
// and every binding has seen the bits of its groups.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamGroupBits.h"
#include "TsanInstance.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr int kGroups = 4;
constexpr int kEdits = 20000;
constexpr int kBatchEvery = 7;         // every 7th edit is a batch of all groups
constexpr int kProcessingToggle = 997; // edits between switches of the processing flag

// A consumer on the audio thread: its flag and word, and what it has seen.
struct Consumer {
    CAudioParam* param = nullptr;
    int32_t group = 0;
    const CAudioParamStorage* values = nullptr;
    uint8_t changed = 0;
    uint32_t groupBits = 0;
    uint32_t seenBits = 0;
    double lastValue = 0.0;
};

// What the audio thread did, for the closing line.
struct ChunkCounts {
    int chunks = 0;
    int taken = 0;
    int nodes = 0;
};

void runChunk(CAudioParamCollector* collector, std::vector<Consumer>& consumers, ChunkCounts& counts)
{
    ++counts.chunks;
    if (CAudioParamChangeList* taken = collector->takeChanges()) {
        ++counts.taken;
        for (auto* node = taken->first(); node != nullptr; node = node->next)
            ++counts.nodes;
        collector->applyChanges(*taken);
        CAudioParamCollector::freeChangeList(taken);
    }
    for (Consumer& c : consumers) {
        if (c.changed == 0)
            continue;
        c.seenBits |= c.groupBits;
        c.lastValue = c.values->value(c.group < 0 ? 0 : c.group, 0, 0);
        c.changed = 0;
        c.groupBits = 0;
    }
}

void edit(CAudioParamCollector* collector, CAudioEnv* env, CAudioParam* const* params)
{
    for (int i = 1; i <= kEdits; ++i) {
        const double value = double(i) / kEdits;
        CAudioParam* p = params[i % 2];
        if (i % kProcessingToggle == 0) {
            if (!env->startProcessing())
                env->stopProcessing();
        }
        if (i % kBatchEvery != 0) {
            p->setValue(i % kGroups, value, nullptr, nullptr);
            continue;
        }
        CAudioParamChangeList* batch = CAudioParamCollector::newChangeList();
        CAudioParamChange change;
        change.elementCount = 1;
        change.setCount = true;
        change.layout = p->currentValues().layout();
        for (int g = 0; g < kGroups; ++g) {
            const double v = value * (g + 1) / kGroups;
            change.group = g;
            change.values = &v;
            p->setValues(change, nullptr, {nullptr, batch, false});
        }
        collector->handOverChanges(batch);
        CAudioParamCollector::freeChangeList(batch);
    }
}

int check(CAudioParam* const* params, const std::vector<Consumer>& consumers)
{
    int failures = 0;
    for (int i = 0; i < 2; ++i)
        for (int g = 0; g < kGroups; ++g) {
            const double current = params[i]->currentValues().value(g, 0, 0);
            const double audio = params[i]->audioValues().value(g, 0, 0);
            if (current != audio) {
                std::printf("parameter %d group %d: audio side %g, current %g\n", i, g, audio, current);
                ++failures;
            }
        }
    for (const Consumer& c : consumers) {
        const uint32_t expected = c.group < 0 ? lowGroupBits(kGroups) : groupBit(c.group);
        if ((c.seenBits & expected) != expected) {
            std::printf("binding of group %d saw bits %#x, expected %#x\n", c.group, c.seenBits, expected);
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main()
{
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CObject* plugin = tsan::makeInstance(env, collector);
    if (env == nullptr || collector == nullptr) {
        std::printf("the instance could not be built\n");
        return 1;
    }
    CAudioParamInfo infoA, infoB;
    // One float of [0, 1] in four groups, all defaulting to 0.
    const std::vector<std::vector<double>> zeros(kGroups, std::vector<double>{0.0});
    tsan::fillFloatInfo(infoA, "tsan.a", 0.0, 1.0, zeros);
    tsan::fillFloatInfo(infoB, "tsan.b", 0.0, 1.0, zeros);
    CAudioParam* params[2] = {collector->getSharedParam(CString("tsan.a")),
                              collector->getSharedParam(CString("tsan.b"))};
    params[0]->setDefinition(infoA, nullptr, {});
    params[1]->setDefinition(infoB, nullptr, {});

    std::vector<Consumer> consumers;
    for (CAudioParam* p : params)
        for (int g = -1; g < kGroups; ++g)
            consumers.push_back(Consumer{p, g});
    std::vector<Consumer> none;
    ChunkCounts counts;
    runChunk(collector, none, counts); // the definitions reach the audio side
    for (Consumer& c : consumers)
        c.param->addBinding(&c.values, &c.changed, &c.groupBits, c.group, CAudioParam::kAnyElement);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire))
            runChunk(collector, consumers, counts);
        runChunk(collector, consumers, counts); // what the last edits left
    });
    edit(collector, env, params);
    done.store(true, std::memory_order_release);
    audio.join();

    const int failures = check(params, consumers);
    CObject::destroy(plugin);
    std::printf("parameter threads: %d chunks, %d took a list of %d nodes in all; %s\n", counts.chunks, counts.taken,
                counts.nodes, failures == 0 ? "all checks hold" : "FAILED");
    return failures == 0 ? 0 : 1;
}
