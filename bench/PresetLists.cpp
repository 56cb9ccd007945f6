// The preset manager and the quick preset menu with a long shared bank: the
// product's editor attached to a fresh instance through the shared attach
// function on the headless desktop (virtual clock), its shared banks "Long
// Bank" (3,000 presets) and "Short Bank" (8) written as the manager stores
// them. Each step is timed as the user waits for it: the input through the
// desktop, then frames of the virtual clock (every window's render tick at
// the editor's 40 frames per second and the paints it asks for) until it
// shows. The short bank's step is the reference,
// measured in turn with the long one in the same run; each figure is the
// best of its rounds. Counters: long_ms and short_ms (the step's whole
// work), vs_short, long_worst_frame_ms (the longest frame of the step; the
// goal for every step of the long bank is under a frame at 60 Hz, 16.7 ms)
// and frames (how many the step took). Rows:
//   open_manager   a click on "Presets" opens the manager on the bank (the
//                  frames until it has painted; the bank's selection is
//                  stored before)
//   wheel_step     one wheel step down over the bank's preset list
//   key_step       one Down in the preset list (the selection moves, the
//                  list refreshes)
//   read_shared_banks  (ms) the shared-bank record re-read from its file
//                  (passed over while unchanged) and read into banks, as the
//                  manager's opening does it (the bytes decoded once per
//                  change, the banks shared)
//   open_popup     a click on the bank's row of the quick preset menu opens
//                  the pop-up of its presets (the frames until it has
//                  painted)

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CFileStamp.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/PrivateKeyCodes.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

#include "BenchPresetEditor.h"
#include "support/SharedBankFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using namespace zel;
using zel::bench::check;
using zel::bench::fail;
using zel::bench::CStepCost;
using zel::bench::kFrameSeconds;
using zel::bench::timeStep;

namespace {

constexpr int32_t kLongPresets = 3000;
constexpr int32_t kShortPresets = 8;
// Bank-list items: "Session Bank", "Factory ROM", then the shared banks.
constexpr int32_t kLongItem = 2;
constexpr int32_t kShortItem = 3;
constexpr int kRounds = 12;
constexpr char kManagerButton[] = "ui.main-window.window-title.button-popup-presets-main";
constexpr char kQuickButton[] = "ui.main-window.window-title.button-popup-presets-quick";

// The shared banks, each preset a copy of a factory preset under a new name,
// as an earlier session left them: the file's times older than the store's
// settle window, so that re-reads find it unchanged.
void writeSharedBanks()
{
    check(test::writeSharedBanks({{"Long Bank", kLongPresets}, {"Short Bank", kShortPresets}}),
          "the shared banks were not written");
    std::this_thread::sleep_for(std::chrono::nanoseconds(CFileStamp::kSettleWindowNs) + std::chrono::milliseconds(100));
}

// The editor, the banks written before it opens.
struct CEditor : bench::CPresetEditor {
    CEditor() : CPresetEditor(writeSharedBanks) {}
};

// The best of the rounds of a step on the long bank and on the short one,
// taken in turn.
void report(benchmark::State& state, const std::function<CStepCost(bool)>& stepOn)
{
    CStepCost best[2];
    bool first[2] = {true, true};
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
            for (const bool longBank : {true, false}) {
                const CStepCost cost = stepOn(longBank);
                CStepCost& b = best[longBank ? 0 : 1];
                bool& f = first[longBank ? 0 : 1];
                if (f || cost.ms < b.ms)
                    b = cost;
                f = false;
            }
    state.counters["long_ms"] = best[0].ms;
    state.counters["short_ms"] = best[1].ms;
    state.counters["vs_short"] = best[0].ms / best[1].ms;
    state.counters["long_worst_frame_ms"] = best[0].worstFrameMs;
    state.counters["frames"] = best[0].frames;
}

CEditor& editor()
{
    static CEditor* e = new CEditor;
    return *e;
}

// A click on "Presets"; the manager window's name once it has painted.
std::string clickManager(CEditor& e)
{
    e.click(e.pointOf(kManagerButton));
    return e.untilOpen(kManagerButton);
}

// The bank the manager opens on: the selection it restores, stored as a
// closing manager stores it.
void selectBank(bool longBank)
{
    const std::string selection = std::to_string(longBank ? kLongItem : kShortItem) + " 0";
    CAppData::writeString(CAppData::local(), zel::CString("preset-manager-selection"), zel::CString(selection.c_str()),
                          nullptr);
}

// Opens the manager on a bank with a click.
std::string openManager(CEditor& e, bool longBank)
{
    selectBank(longBank);
    return clickManager(e);
}

void open_manager(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](bool longBank) {
        std::string manager;
        selectBank(longBank);
        const CStepCost cost = timeStep(e, [&] { manager = clickManager(e); });
        e.closeWindow(manager);
        return cost;
    });
}

void wheel_step(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](bool longBank) {
        const std::string manager = openManager(e, longBank);
        const std::string list = manager + ".c.presets.frame.list";
        e.desktop.movePointer(e.pointOf(list));
        e.frame();
        auto* view = dynamic_cast<CView*>(e.find(list));
        const double before = view->getArea()->value(CViewArea::Var::scrollOffsetY);
        const CStepCost cost = timeStep(e, [&] {
            e.desktop.wheel(0.0, -1.0);
            e.frame();
        });
        if (longBank && !(view->getArea()->value(CViewArea::Var::scrollOffsetY) > before))
            fail("the wheel did not scroll the long list");
        e.closeWindow(manager);
        return cost;
    });
}

void key_step(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](bool longBank) {
        const std::string manager = openManager(e, longBank);
        const std::string list = manager + ".c.presets.frame.list";
        e.click(e.pointOf(list, 1));
        e.frame();
        const CStepCost cost = timeStep(e, [&] {
            e.desktop.key(0, uint32_t(PrivateKey::kDown));
            e.frame();
        });
        e.closeWindow(manager);
        return cost;
    });
}

void open_popup(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](bool longBank) {
        e.desktop.movePointer(e.pointOf(kQuickButton));
        e.desktop.press();
        e.frame();
        e.desktop.release();
        const std::string banks = e.untilOpen(kQuickButton);
        const std::string list = banks + ".main-frame.list";
        std::string presets;
        const CStepCost cost = timeStep(e, [&] {
            e.click(e.pointOf(list, longBank ? kLongItem : kShortItem));
            presets = e.untilOpen(list);
        });
        e.closeWindow(presets);
        e.closeWindow(banks);
        return cost;
    });
}

// What the manager's opening spends on reading the shared banks: the
// record re-read from its file and read, all banks (the long one among
// them) with every preset's values.
void read_shared_banks(benchmark::State& state)
{
    editor();
    double bestMs = 1e300;
    int32_t presets = 0;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round) {
            CSharedBankList banks;
            CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
            const auto start = std::chrono::steady_clock::now();
            check(CSharedBankRecord::read(CAppData::local(), zel::CString(test::kSharedBankRecord), true, banks, result),
                  "the shared banks were not read");
            bestMs = std::min(bestMs,
                              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            presets = 0;
            for (int32_t b = 0; b < banks.count(); ++b)
                presets += banks.bank(b)->count();
        }
    CAudioPresetBank factory;
    check(factory.readResource(zel::CString("FactoryROM.cbf")), "no factory bank");
    state.counters["ms"] = bestMs;
    state.counters["presets"] = presets;
    state.counters["values_per_preset"] = double(factory.preset(0)->values.count());
}

} // namespace

BENCHMARK(read_shared_banks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(open_manager)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(wheel_step)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(key_step)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(open_popup)->Iterations(1)->Unit(benchmark::kMillisecond);
