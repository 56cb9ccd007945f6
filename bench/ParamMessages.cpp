// One parameter update on its way to a listening editor: the "update-param"
// message of a one-value change (60 bytes: name, listen id, change-record
// header, value) is serialised into a message writer, flattened into its
// buffer and queued for the client by the in-process base connector. Each
// round queues 64 such messages and then takes them out as the client's drain
// does, so that the queue stays in its steady state.
//
// Measured beside a plain reference in the same run: the same 60 bytes
// written field by field into a stack buffer. Target: the interface within 4x
// of it per message, and no system-heap allocation on the way.
//
// The interface's row adds ns_per_message and the ratio vs_plain, both timed
// back to back (best of five 40 ms spans) after the row's own loop, and
// heap_allocs: the system-heap allocations (malloc, calloc, realloc, and new,
// which calls malloc) counted over 1000 further rounds by a counting hook on
// the C allocator, checked to see a malloc made on purpose. The hook is left
// out under the sanitizers, which bring their own allocator; heap_allocs is
// -1 then, or when the check fails. The reference's row follows.
//
// The whole path, from the notification on (row notifiedMessages): a host
// automation change of a parameter that a client listens to
// (`CAudioParam::setValue`, as the host binding makes it), the collector's
// notification of the interface base's parameter listener, which serialises
// the "update-param" and queues it for the client. Each round makes 64 such
// changes, takes the collector's pending change list as the audio thread
// does and empties the client's queue; the row carries the same three
// counters, measured the same way against the same plain reference.

#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceIds.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"

#include "BenchAudioSide.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zel;
using zel::bench::bestNsPerItem;
using zel::bench::CBenchAudioSide;
using zel::bench::CBenchSharedTree;

namespace {

constexpr int kMessages = 64;
constexpr uint32_t kListenId = 0x00000003; // client 0's third parameter listen
constexpr uint32_t kMessageBytes = 60;

// One base connector with one registered client connector, outside any
// editor: the client's queue is what the round fills and empties.
class CConnectorPair {
public:
    CConnectorPair()
    {
        static const CCreatorRecord kClasses[] = {
            {CParamInterfaceBaseConnectorUni::kTag, &CParamInterfaceBaseConnectorUni::create,
             &CParamInterfaceBaseConnectorUni::bindClass},
            {CParamInterfaceClientConnectorUni::kTag, &CParamInterfaceClientConnectorUni::create,
             &CParamInterfaceClientConnectorUni::bindClass},
            {"", nullptr, nullptr},
        };
        static const bool registered = [] {
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
            return true;
        }();
        (void)registered;
        root_ = CObject::createPlain();
        root_->makeRoot(nullptr);
        CObject* made = nullptr;
        CError::logAndRelease(root_->createChild(&made, CString(CParamInterfaceBaseConnectorUni::kTag),
                                                 CString("base-connector"), false, nullptr, nullptr));
        base = dynamic_cast<CParamInterfaceBaseConnectorUni*>(made);
        CAttrMap attrs;
        attrs.get("base-connector").setText("base-connector");
        CError::logAndRelease(root_->createChild(&made, CString(CParamInterfaceClientConnectorUni::kTag),
                                                 CString("client-connector"), false, nullptr, &attrs));
        client = dynamic_cast<CParamInterfaceClientConnectorUni*>(made);
    }
    ~CConnectorPair() { CObject::destroy(root_); }

    CParamInterfaceBaseConnectorUni* base = nullptr;
    CParamInterfaceClientConnectorUni* client = nullptr;

private:
    CObject* root_ = nullptr;
};

// The interface's round: 64 updates serialised and queued, then taken out.
struct CInterfaceRound {
    CConnectorPair* pair;
    const double* values;
    void operator()() const
    {
        CAudioParamChange change;
        change.elementCount = 1;
        for (int i = 0; i < kMessages; ++i) {
            change.values = &values[i];
            CParamMessageWriter writer(clientmsg::kUpdateParam);
            writer.u32(kListenId).change(change);
            CBuffer message;
            writer.finish(message);
            pair->base->sendBaseData(interfaceid::clientOfRecord(kListenId), message);
        }
        CBuffer taken;
        const uint32_t client = pair->client->getClientId();
        while (pair->base->takeMessage(client, taken))
            benchmark::DoNotOptimize(taken.data());
    }
};

// The plain reference: the same 60 bytes, field by field, into a stack buffer.
struct CPlainRound {
    const double* values;
    void operator()() const
    {
        for (int i = 0; i < kMessages; ++i) {
            uint8_t out[kMessageBytes];
            uint8_t* at = out;
            auto put = [&at](const void* field, size_t n) {
                std::memcpy(at, field, n);
                at += n;
            };
            const uint32_t nameBytes = 12;
            put(&nameBytes, 4);
            put(clientmsg::kUpdateParam, nameBytes);
            put(&kListenId, 4);
            const int32_t header[8] = {0, 0, 1, 0, 1, 0, 0, 0};
            put(header, sizeof header);
            put(&values[i], 8);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }
};

void fillValues(double* values)
{
    for (int i = 0; i < kMessages; ++i)
        values[i] = double(i) / kMessages;
}

// The loop of an interface row and its three counters: ns_per_message,
// vs_plain (both best of five spans, back to back with the reference) and
// heap_allocs over 1000 further rounds.
template<typename Round> void measureAgainstPlain(benchmark::State& state, const Round& run, const double* values)
{
    run(); // the first round fills the allocator's free lists and the queue's slots
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kMessages);

    const double ns = bestNsPerItem(run, kMessages);
    state.counters["ns_per_message"] = ns;
    state.counters["vs_plain"] = ns / bestNsPerItem(CPlainRound{values}, kMessages);

    state.counters["heap_allocs"] = heapCallsOf(run, 1000);
}

void interfaceMessages(benchmark::State& state)
{
    CConnectorPair pair;
    double values[kMessages];
    fillValues(values);
    const CInterfaceRound run{&pair, values};
    // The message must be the one measured: 60 bytes, inline.
    CBuffer probe;
    CParamMessageWriter writer(clientmsg::kUpdateParam);
    CAudioParamChange change;
    change.elementCount = 1;
    change.values = values;
    writer.u32(kListenId).change(change);
    writer.finish(probe);
    if (probe.size() != kMessageBytes || !probe.usesInline()) {
        state.SkipWithError("the update message is not the 60-byte inline message");
        return;
    }
    measureAgainstPlain(state, run, values);
}

// An instance as the interface sees it: a shared tree with one float
// definition, and under the instance root the audio environment, the
// parameter collector, the connector pair and the interface base, whose
// client listens to the one parameter.
// The real converter, the one class the instance needs beyond the audio
// side's.
const CCreatorRecord kConverterClasses[] = {
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CAudioParamConverterReal::bindClass},
    {"", nullptr, nullptr},
};

class CListenedParam {
public:
    CListenedParam()
    {
        param = audio_.param("plugin.gain", shared_.gainInfo());
        CParamMessageWriter listen(basemsg::kListenParam);
        listen.string(CString("plugin.gain")).u32(kListenId);
        CBuffer message;
        listen.finish(message);
        listening = param != nullptr && pair.client->sendClientData(message);
        drain();
    }

    // The audio thread's chunk step and the client's drain.
    void drain()
    {
        audio_.takeChanges();
        CBuffer taken;
        const uint32_t client = pair.client->getClientId();
        while (pair.base->takeMessage(client, taken))
            benchmark::DoNotOptimize(taken.data());
    }

private:
    // Declared first: the instance goes before the tree that defines its
    // parameter.
    CBenchSharedTree shared_{kConverterClasses,
                             "audio:cvt-real",
                             {},
                             {{"element-size", "1"},
                              {"converter", "shared::audio.paramcvt.cvt"},
                              {"min-values", "0"},
                              {"max-values", "1"},
                              {"def-values", "0"}}};

public:
    CConnectorPair pair;

private:
    CBenchAudioSide audio_{pair.base->getRoot(), "^base-connector"};

public:
    CAudioParam* param = nullptr;
    bool listening = false;
};

// The whole path's round: 64 automation changes, each reaching the client's
// queue as "update-param", then the chunk step and the drain.
struct CNotifiedRound {
    CListenedParam* instance;
    const double* values;
    void operator()() const
    {
        for (int i = 0; i < kMessages; ++i)
            instance->param->setValue(0, values[i], nullptr, nullptr);
        instance->drain();
    }
};

void notifiedMessages(benchmark::State& state)
{
    CListenedParam instance;
    double values[kMessages];
    fillValues(values);
    const CNotifiedRound run{&instance, values};
    // Each change must reach the queue as the 60-byte inline message.
    instance.param->setValue(0, 0.5, nullptr, nullptr);
    CBuffer probe;
    if (!instance.listening || !instance.pair.base->takeMessage(instance.pair.client->getClientId(), probe) ||
        probe.size() != kMessageBytes || !probe.usesInline()) {
        state.SkipWithError("the change does not reach the client as the 60-byte inline message");
        return;
    }
    measureAgainstPlain(state, run, values);
}

void plainMessages(benchmark::State& state)
{
    double values[kMessages];
    fillValues(values);
    const CPlainRound run{values};
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["ns_per_message"] = bestNsPerItem(run, kMessages);
}

} // namespace

BENCHMARK(notifiedMessages);
BENCHMARK(interfaceMessages);
BENCHMARK(plainMessages);
