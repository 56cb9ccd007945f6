// The editor's visualisation exchange receiving meter data, measured in one
// run.
//
// vizData: one "viz-data" of 40 meter records of one visualisation name,
// all due, read by `CVizExchange::vizDataReceived` and handed to two
// listeners of that name (each record handed on without copying). Beside it
// the plain reference: a hand-written loop that parses the same bytes into
// structs on the stack with the bounds checks a safe parser needs. Target:
// at most 3x the reference, and no system-heap allocation (heap_allocs over
// 1000 further messages, counted by the hook of SystemHeapHook.h; -1 under
// the sanitizers). Row counters: ns_per_record, vs_plain (spans taken in
// turn with the reference's), vs_reader (the same against a parse through
// the general message reader, for comparison), heap_allocs.
//
// idleTick: a tick of the exchange's timer with listeners but nothing to
// deliver: the silence count, the rate estimate and one "request-viz-data"
// through the interface client. Row counters: ns_per_tick, heap_allocs.

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"
#include "UI/Viz/CVizExchange.h"
#include "UI/Viz/CVizListener.h"

#include "BenchAudioSide.h"
#include "BenchInterfaceEnds.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::bestNsPerItem;
using zel::bench::CBenchInterfaceEnds;
using zel::bench::makeChild;
using zel::bench::registerBenchClasses;

namespace {

constexpr int kRecords = 40;
constexpr char kName[] = "plugin.modMain.modMeterOut";

// A meter's listener that sums what it is handed.
class CSummingListener : public CVizListener {
public:
    void onVizInactive() override { ++inactive; }
    void onVizData(const CString&, const CAudioVizData& record) override
    {
        sum += static_cast<const CAudioVizDataMeter&>(record).level;
        ++records;
    }
    double sum = 0.0;
    int64_t records = 0;
    int64_t inactive = 0;
};

// An instance's interface base and an editor with its interface client and
// the exchange (whose timer never ticks by itself), with two listeners of
// the meter.
class CExchangeEditor {
public:
    CExchangeEditor()
    {
        static const CCreatorRecord kClasses[] = {
            {"core:object", &CObject::createPlain, &CObject::bindClass},
            {CVizExchange::kTag, &CVizExchange::create, &CVizExchange::bindClass},
            {"", nullptr, nullptr},
        };
        registerBenchClasses(kClasses);
        shared_ = CObject::createPlain();
        shared_->makeRoot(nullptr);
        CObject::setSharedObject(shared_);
        ends_ = std::make_unique<CBenchInterfaceEnds>();
        exchange = dynamic_cast<CVizExchange*>(
            makeChild(ends_->ui, CVizExchange::kTag, "viz-exchange",
                      {{"timer-tag", "core:object"}, {"fps", "40"}, {"interface-client", "^interface-client"}}));
        if (exchange != nullptr)
            for (CSummingListener& l : listeners)
                exchange->addListener(&l, CString(kName), CVizExchange::kAny, CVizExchange::kAny, CVizExchange::kAny);
    }
    ~CExchangeEditor()
    {
        ends_.reset();
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared_);
    }

    CVizExchange* exchange = nullptr;
    CSummingListener listeners[2];

private:
    CObject* shared_ = nullptr;
    std::unique_ptr<CBenchInterfaceEnds> ends_;
};

// The message: 40 meter records of one name, all due.
CBuffer vizDataMessage()
{
    CParamMessageWriter writer(clientmsg::kVizData);
    writer.f64(1.0).u32(kRecords).string(CString(kName));
    CWriteSeqBuffer scratch;
    for (int i = 0; i < kRecords; ++i) {
        CAudioVizDataMeter meter;
        meter.source = uint32_t(i & 1);
        meter.element = uint32_t(i & 1);
        meter.time = 0.5 + i * 1e-3;
        meter.level = 0.25 * i;
        meter.peak = 0.5 * i;
        writer.keep(CAudioVizData::writeFrame(writer.stream(), meter, scratch));
    }
    writer.u32(0);
    CBuffer out;
    writer.finish(out);
    return out;
}

// One message read by the exchange and delivered.
struct CExchangeRound {
    CVizExchange* exchange;
    const CBuffer* message;
    void operator()() const
    {
        CParamMessageReader reader(message->data(), message->size());
        CString name;
        CError::logAndRelease(reader.readName(name));
        CError::logAndRelease(exchange->vizDataReceived(reader));
    }
};

// A meter frame as the plain loops parse it.
struct Meter {
    uint32_t type, bytes, source, group, element;
    double time;
    uint32_t slot;
    double level, peak;
};

// Bounds-checked little-endian reads from a message in memory: a field that
// does not fit in the bytes left fails and moves nothing.
struct CCursor {
    const uint8_t* p;
    const uint8_t* end;

    template<typename T> bool take(T& value)
    {
        if (size_t(end - p) < sizeof(T))
            return false;
        std::memcpy(&value, p, sizeof(T));
        p += sizeof(T);
        return true;
    }
    bool skip(uint32_t n)
    {
        if (size_t(end - p) < n)
            return false;
        p += n;
        return true;
    }
    // A stream string left in place: its byte count is checked against the
    // longest text a reader takes and against the bytes left.
    bool text(std::string_view& out)
    {
        uint32_t n = 0;
        if (!take(n) || n > CInputStream::kMaxStringBytes || size_t(end - p) < n)
            return false;
        out = std::string_view(reinterpret_cast<const char*>(p), n);
        p += n;
        return true;
    }
};

// The plain reference: the same bytes parsed by hand into structs on the
// stack, with the checks a safe parser needs (every field and string within
// the bytes left, the string length limit, a frame of another kind skipped
// by its byte count, the first failure ending the parse), without records,
// listener maps or delivery.
struct CPlainRound {
    const CBuffer* message;
    void operator()() const
    {
        CCursor in{message->data(), message->data() + message->size()};
        std::string_view name;
        double now = 0.0;
        double sum = 0.0;
        bool ok = in.text(name) && in.take(now);
        while (ok) {
            uint32_t count = 0;
            if (!in.take(count) || count == 0)
                break;
            ok = in.text(name);
            for (uint32_t i = 0; i < count && ok; ++i) {
                Meter m{};
                ok = in.take(m.type) && in.take(m.bytes);
                if (ok && m.type != uint32_t(CAudioVizKind::meter)) {
                    ok = in.skip(m.bytes);
                    continue;
                }
                ok = ok && in.take(m.source) && in.take(m.group) && in.take(m.element) && in.take(m.time) &&
                    in.take(m.slot) && in.take(m.level) && in.take(m.peak);
                if (ok && m.time <= now && m.slot == 0xFFFFFFFFu)
                    sum += 2 * m.level; // two listeners
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(ok);
    }
};

// For comparison only: the same parse through the general message reader
// (virtual stream reads, the name validated and decoded as text).
struct CReaderRound {
    const CBuffer* message;
    void operator()() const
    {
        CParamMessageReader in(message->data(), message->size());
        CString name;
        double now = 0.0;
        double sum = 0.0;
        CError* error = in.readName(name);
        error = error ? error : in.readF64(now);
        for (;;) {
            uint32_t count = 0;
            error = error ? error : in.readU32(count);
            if (error != nullptr || count == 0)
                break;
            error = in.readString(name);
            for (uint32_t i = 0; i < count && error == nullptr; ++i) {
                Meter m{};
                error = in.readU32(m.type);
                error = error ? error : in.readU32(m.bytes);
                error = error ? error : in.readU32(m.source);
                error = error ? error : in.readU32(m.group);
                error = error ? error : in.readU32(m.element);
                error = error ? error : in.readF64(m.time);
                error = error ? error : in.readU32(m.slot);
                error = error ? error : in.readF64(m.level);
                error = error ? error : in.readF64(m.peak);
                if (error == nullptr && m.time <= now && m.slot == 0xFFFFFFFFu)
                    sum += 2 * m.level; // two listeners
            }
        }
        CError::logAndRelease(error);
        benchmark::DoNotOptimize(sum);
    }
};

void vizData(benchmark::State& state)
{
    CExchangeEditor editor;
    if (editor.exchange == nullptr) {
        state.SkipWithError("the exchange was not made");
        return;
    }
    const CBuffer message = vizDataMessage();
    const CExchangeRound run{editor.exchange, &message};
    run();
    if (editor.listeners[0].records != kRecords || editor.listeners[1].records != kRecords) {
        state.SkipWithError("the listeners did not receive the records");
        return;
    }
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kRecords);

    const zel::bench::CBestPair best = bestInTurn(run, CPlainRound{&message}, kRecords);
    state.counters["ns_per_record"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["vs_reader"] = bestInTurn(run, CReaderRound{&message}, kRecords).ratio();

    state.counters["heap_allocs"] = heapCallsOf(run, 1000);
}

void plainParse(benchmark::State& state)
{
    const CBuffer message = vizDataMessage();
    const CPlainRound run{&message};
    state.counters["reader_ns_per_record"] = bestNsPerItem(CReaderRound{&message}, kRecords);
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["ns_per_record"] = bestNsPerItem(run, kRecords);
}

struct CTickRound {
    CVizExchange* exchange;
    void operator()() const { CError::logAndRelease(exchange->onTimer()); }
};

void idleTick(benchmark::State& state)
{
    CExchangeEditor editor;
    if (editor.exchange == nullptr) {
        state.SkipWithError("the exchange was not made");
        return;
    }
    const CTickRound run{editor.exchange};
    for (auto _ : state)
        run();
    state.counters["ns_per_tick"] = bestNsPerItem(run, 1);
    state.counters["heap_allocs"] = heapCallsOf(run, 1000);
}

} // namespace

BENCHMARK(vizData);
BENCHMARK(plainParse);
BENCHMARK(idleTick);
