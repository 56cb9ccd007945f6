// Two threads over the sources of one fixed-gain filter, run under
// ThreadSanitizer: the audio thread automates the band gains (holding them
// while the filter runs), the editor thread changes the output gain (holding
// it while the filter runs), so each change's filter wants the parameter the
// other thread holds. The filter only tries the other guards and puts its run
// off when one is busy, so neither thread waits for the other: the program
// must end (a watchdog fails it after two minutes), and afterwards the input
// gain of each group equals the formula of the final band and output gains.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports
// (including lock-order inversions) fail the run through its exit code.

#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Core/CStringArray.h"
#include "Core/CUpdateNotifier.h"
#include "TsanInstance.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace zel;

namespace {

constexpr int kGroups = 2;
constexpr int kBands = 3;
constexpr int kEdits = 20000;
constexpr double kCoefficients[kBands] = {-0.35, -0.35, -0.2};
constexpr auto kWatchdog = std::chrono::seconds(120);

// Counts the input-gain changes the filter made in a put-off run (their
// originator is the filter itself).
class PutOffCounter : public CUpdateListener {
public:
    PutOffCounter(CAudioParamCollector* collector, CAudioParam* param, const void* filter) : filter_(filter)
    {
        CUpdateNotifier::addListener(this, collector, intptr_t(param));
    }
    ~PutOffCounter() override { CUpdateNotifier::addListener(this, nullptr, 0); }

    void update(const CUpdateRecord* record) override
    {
        if (static_cast<const CAudioParamChangeNotice*>(record)->change.originator == filter_)
            runs.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int> runs{0};

private:
    const void* filter_;
};

// Band `i % 3` of group `i % 2` on the audio thread, as host automation
// would set one element.
void automateBands(CAudioParam* gains)
{
    for (int i = 1; i <= kEdits; ++i) {
        const double value = 0.5 + double(i % 97) / 32.0;
        CAudioParamChange change;
        change.group = i % kGroups;
        change.firstElement = i % kBands;
        change.elementCount = 1;
        change.layout = gains->currentValues().layout();
        change.values = &value;
        gains->setValues(change, nullptr, {});
    }
}

void editOutputGain(CAudioParam* outGain)
{
    for (int i = 1; i <= kEdits; ++i)
        outGain->setValue(i % kGroups, 0.25 + double(i % 89) / 16.0, nullptr, nullptr);
}

// The input gain the final sources give, written out as the filter's formula.
double expectedInputGain(const CAudioParam* gains, const CAudioParam* outGain, int32_t group)
{
    double a = outGain->currentValues().value(group, 0, 0);
    for (int i = 0; i < kBands; ++i)
        a *= std::exp(std::log(gains->currentValues().value(group, i, 0)) * 8.685889638065037 * kCoefficients[i] *
                      0.11512925464970228);
    return a;
}

} // namespace

int main()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:param-filter-fixedag", &CAudioParamFilterFixedAGDef::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CObject* plugin = tsan::makeInstance(env, collector, kClasses);
    CAttrMap attributes;
    attributes.get("src").setText("eq.gain,outgain");
    attributes.get("dst").setText("ingain");
    attributes.get("coeffs").setText("-0.35,-0.35,-0.2");
    auto* def = dynamic_cast<CAudioParamFilterFixedAGDef*>(
        tsan::makeChild(plugin, "audio:param-filter-fixedag", "filter", attributes));
    if (env == nullptr || collector == nullptr || def == nullptr) {
        std::printf("the instance could not be built\n");
        return 1;
    }

    CAudioParamInfo gainsInfo, outInfo, inInfo;
    tsan::fillFloatInfo(gainsInfo, "eq.gain", 0.1, 10.0, {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}});
    tsan::fillFloatInfo(outInfo, "outgain", 0.1, 10.0, {{1.0}, {1.0}});
    tsan::fillFloatInfo(inInfo, "ingain", 0.01, 100.0, {{1.0}, {1.0}});
    CAudioParam* gains = collector->getSharedParam(CString("eq.gain"));
    CAudioParam* outGain = collector->getSharedParam(CString("outgain"));
    CAudioParam* inGain = collector->getSharedParam(CString("ingain"));
    gains->setDefinition(gainsInfo, nullptr, {});
    outGain->setDefinition(outInfo, nullptr, {});
    inGain->setDefinition(inInfo, nullptr, {});

    std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
    CStringArray sources, destinations;
    sources.add("eq.gain");
    sources.add("outgain");
    destinations.add("ingain");
    if (CError* err = filter->init(def, collector, sources, destinations)) {
        CError::print(err);
        CError::release(err);
        return 1;
    }
    filter->update();
    auto putOff = std::make_unique<PutOffCounter>(collector, inGain, filter.get());

    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + kWatchdog;
        while (!done.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() > end) {
                std::printf("filter threads: no end after %lld s, the threads wait for each other\n",
                            (long long)kWatchdog.count());
                std::fflush(stdout);
                std::_Exit(2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::thread audio([&] { automateBands(gains); });
    editOutputGain(outGain);
    audio.join();
    done.store(true, std::memory_order_release);
    watchdog.join();

    int failures = 0;
    for (int32_t g = 0; g < kGroups; ++g) {
        const double expected = expectedInputGain(gains, outGain, g);
        const double actual = inGain->currentValues().value(g, 0, 0);
        if (actual != expected) {
            std::printf("group %d: input gain %.17g, the final sources give %.17g\n", g, actual, expected);
            ++failures;
        }
    }
    const int runs = putOff->runs.load();
    putOff.reset();
    filter.reset();
    CObject::destroy(plugin);
    std::printf("filter threads: %d edits on each thread, %d input-gain changes from put-off runs; %s\n", kEdits, runs,
                failures == 0 ? "all checks hold" : "FAILED");
    return failures == 0 ? 0 : 1;
}
