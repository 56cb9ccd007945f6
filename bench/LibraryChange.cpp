// What a change of the preset library costs the host's GUI thread: the
// product's editor on the headless desktop (virtual clock), its preset
// manager open on the first shared bank, and one change made through the
// manager's buttons. The step runs from the click until the change is shown
// and the record on disk holds it, its frames following; the time the GUI
// thread spends in the click and in the frames is counted, the time it
// waits between frames for the store is not (a host's loop would sleep).
// The library of two banks of 3,000 presets and the one of eight banks of
// 3,750 (30,000 presets, about 70 MiB decoded) are measured after the plain
// reference, the same change on a library of four banks of 8 presets, in the
// same run, each library's rounds in a row; each figure is the best of its
// rounds. Counters:
//   big_block_ms   the longest the GUI thread was blocked at once (the
//                  click, a key, or one wake-up of a frame: a dispatch of
//                  the loop) with 2 x 3,000 presets; the goal is at most one
//                  frame at 40 Hz, 25 ms
//   big_worst_block_ms  the longest block of every round with 2 x 3,000
//                  presets (not only of the best one)
//   big_worst_block_cpu_ms  the GUI thread's own processor time in that
//                  block; the rest it waited (a lock, or a busy processor)
//   big_gui_ms     the GUI thread's whole work for the change
//   big_median_block_ms  the median over the rounds of each round's longest
//                  block: steadier than the best round's, to set a row
//                  beside another (a refused change beside a stored one)
//   huge_...       the same with 8 x 3,750 presets
//   huge_refused   the rounds on 8 x 3,750 presets whose change the store
//                  refused (the manager said so) where it should have been
//                  stored
//   small_block_ms, small_gui_ms, small_median_block_ms   the same with
//                  4 x 8 presets
//   vs_small       big_gui_ms / small_gui_ms; huge_vs_small the same for
//                  8 x 3,750
// Rows:
//   first_open     the editor's first opening in a process, in a process of
//                  its own started on the library written here (the small
//                  one, 2 x 3,000 and 8 x 3,750 presets): the attach and the
//                  first paint (open_ms, open_cpu_ms the GUI thread's own
//                  processor time in it), then the frames until the quick
//                  preset menu's lists hold the library (arrive_ms from the
//                  end of the opening, arrive_block_ms the longest wake-up
//                  among them); the median of 3 processes each (4 on
//                  8 x 3,750). The first process on 8 x 3,750 presets then
//                  opens the manager:
//                  the resident memory as the host sees it (the heap's free
//                  memory kept) with the manager open (huge_rss_open_mb);
//                  then the longest wake-up of the first selection of
//                  another bank, the second and a later one
//                  (huge_first_select_block_ms, ..._second_..., ..._later_...)
//                  and of the first Sort and the second; then the ten
//                  changes of library_memory (huge_rss_changed_mb after them).
//                  The 3 others open the quick preset menu on its banks
//                  instead, then click the first shared bank's row, the
//                  next one's and the first's again: the longest wake-up
//                  from the click until the bank's 3,750 presets are shown
//                  in their sub-list (huge_quick_first_sub_list_block_ms,
//                  ..._second_..., ..._later_...; the median of the 3; the
//                  goal is one frame, 25 ms), and the resident growth of the
//                  first (huge_quick_first_sub_list_mb). In 3 more processes
//                  on 8 x 3,750 presets the manager is clicked at once after
//                  the opening, while the library's worker reads and decodes
//                  the library for the quick menu's lists: the longest
//                  wake-up from the click until the manager shows the
//                  library on its stored selection, the first shared bank's
//                  presets listed (huge_manager_at_once_block_ms; the goal is
//                  one frame, 25 ms), and the time until then
//                  (huge_manager_at_once_shown_ms); beside it, in 3 others,
//                  the read that opening made before it left a long library
//                  to the worker, CSharedBankRecord::read at once after the
//                  opening, which waits for the worker's decoding
//                  (huge_read_at_once_ms: a floor of that opening's longest
//                  wake-up)
//   bank_add       "+" under the banks (a new bank before the selected one)
//   preset_add     "+" under the presets (the current values as a new preset
//                  of the selected bank, through the audio side)
//   preset_add_at_once  "+" under the presets clicked as soon as the
//                  manager shows the bank, then again as soon as that change
//                  is shown and stored: nothing the manager's library work
//                  prepares on the worker between changes is ready yet
//   bank_add_locked  "+" under the banks while another writer holds the
//                  record's lock for 300 ms
//   bank_add_refused  "+" under the banks while another writer holds the
//                  record's lock past the store's time-out (300 ms here),
//                  the new bank's name ended at once (Enter): the store
//                  refuses the change, the manager says so and lists the
//                  library as the record holds it, the chosen long bank
//                  again; to be set beside bank_add
//   bank_load      Load under the banks: a bank file of 500 presets, as the
//                  file dialog answers
//   changed_elsewhere  another process replaced the record with the library
//                  and one more bank of 8 presets: the render ticks notice
//                  it, read and decode it and show the bank
//   quick_menu_elsewhere  the same change of another process while no
//                  preset manager is open, then a click on the quick preset
//                  menu: from the click until the menu shows the bank
//   library_memory  no change: the resident memory of the process with the
//                  manager open on each library (rss_mb with the 30,000, and
//                  rss_small_mb with 4 x 8 presets), and what a preset costs
//                  decoded: the resident growth of decoding each library's
//                  record once more, per preset (big_preset_bytes,
//                  huge_preset_bytes), beside the bytes a preset takes in
//                  the record (record_preset_bytes); then the manager
//                  opened on the 30,000 presets anew (rss_open_mb) and after
//                  ten changes made in it, each stored before the next: bank
//                  and preset adds and sorts (rss_changed_mb); the goal is
//                  rss_changed_mb near rss_open_mb; the same before the
//                  heap's free memory is given back (..._untrimmed_mb), as a
//                  host sees it
//   writer_add_bank, writer_rename_bank, writer_change_preset  no editor:
//                  one change of a record of its own (a bank added before
//                  "Bank A", "Bank B" renamed, a preset's values replaced in
//                  the middle of "Bank A"), committed as the library's store
//                  worker does on a thread of its own, and that thread's
//                  processor time; after this process's own change (big_ms,
//                  huge_ms: the best of 5 rounds, ..._median_ms) and after
//                  another process's (..._elsewhere_...: the record file
//                  replaced with one more bank, reloaded and decoded as the
//                  library's worker does); beside each, the same change
//                  written whole (..._whole_..., Encoding::Whole: every bank
//                  encoded and the content compressed as one, as before),
//                  vs_whole the ratio of the medians, and the record file's
//                  size after each (..._file_kb). The goal: under 300 ms at
//                  2 x 3,000 presets and under 1 s at 8 x 3,750
//   library_decode  no change: the 30,000 presets' record content decoded
//                  into banks as a reader of the record does it, the best of
//                  5 rounds (decode_ms, decode_ns_per_preset), beside copying
//                  the same bytes into a buffer made before (copy_ms;
//                  vs_copy = decode_ms / copy_ms)

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CFileReader.h"
#include "Core/CFileStamp.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CRecordLock.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CBankListEdit.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CSharedBankList.h"
#include "UI/Presets/CSharedBankRecord.h"
#include "UI/Windows/CWindowSharedData.h"
#include "Platform/PrivateKeyCodes.h"

#include "BenchChildProcess.h"
#include "BenchLibraries.h"
#include "BenchPresetEditor.h"
#include "Median.h"
#include "ThreadCpu.h"
#include "support/SharedBankFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace zel;
using zel::bench::check;
using zel::bench::fail;
using zel::bench::median;
using zel::bench::threadCpuMs;

namespace {

constexpr int kRounds = 6;
// The first shared bank's row in the bank list.
constexpr int32_t kFirstSharedItem = 2;
// A step ends within this many frames, or the benchmark fails (a change of
// the 30,000 presets keeps the worker busy for seconds, a frame apart a
// millisecond or more).
constexpr int kMaxStepFrames = 30000;
// Frames run after the change is shown and stored (what the store's answer
// posts runs in them).
constexpr int kSettleFrames = 3;
// Presets added one right after the other by preset_add_at_once.
constexpr int32_t kQuickAdds = 3;
constexpr int32_t kHeldLockMs = 300;
// The store's time-out for the record's lock in bank_add_refused.
constexpr int32_t kRefusingTimeoutMs = 300;
// How long after the store answered, the change neither stored nor said to
// be refused, the step counts as refused all the same.
constexpr std::chrono::seconds kAnsweredWait{10};
constexpr int32_t kLoadedPresets = 500;
constexpr char kManagerButton[] = "ui.main-window.window-title.button-popup-presets-main";
constexpr char kQuickButton[] = "ui.main-window.window-title.button-popup-presets-quick";

using bench::CLibrary;
using bench::bigLibrary;
using bench::hugeLibrary;
using bench::smallLibrary;

// The banks and presets the record file holds now, read past the store's
// cache; -1 banks when it cannot be read.
std::pair<int32_t, int32_t> storedCounts()
{
    // The path once: this check between frames must not wait for the store
    // (its mutex) while the library's worker writes.
    static const CString path =
            CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
    CFileReader file;
    if (CError* err = file.open(path, /*readWrite=*/false)) {
        CError::release(err);
        return {-1, 0};
    }
    int64_t size = 0;
    CBuffer bytes;
    CError* err = file.getSize(size);
    if (err == nullptr) {
        bytes.setSize(uint32_t(size));
        err = file.read(bytes.data(), int32_t(size));
    }
    CBuffer content;
    if (err == nullptr) {
        CMemoryReader block(bytes.data(), bytes.size());
        err = block.readCompressedData(content, CAppData::kTypePresetList);
    }
    CAudioPresetBankList banks;
    if (err == nullptr) {
        CMemoryReader in(content.data(), content.size());
        err = banks.read(in);
    }
    if (err != nullptr) {
        CError::release(err);
        return {-1, 0};
    }
    int32_t presets = 0;
    for (int32_t b = 0; b < banks.count(); ++b)
        presets += banks.bank(b)->count();
    return {banks.count(), presets};
}

struct CEditor : bench::CPresetEditor {
    CEditor() : CPresetEditor([] { check(test::writeSharedBanks(bigLibrary()), "no banks written"); }) {}
};

CEditor& editor()
{
    static CEditor* e = new CEditor;
    return *e;
}

// What the GUI thread spent on one step.
struct CGuiCost {
    double blockMs = 0.0;
    double guiMs = 0.0;
    // The GUI thread's own processor time in its longest block: the rest of
    // that block it waited (for a lock, or for the processor).
    double blockCpuMs = 0.0;
    // The store did not take the change.
    bool refused = false;
};


struct CManager {
    std::string name;
    CTextView* banks = nullptr;
    CTextView* presets = nullptr;
};

// When the user's click follows what came before it.
enum class CPace {
    Settled, // a moment later: the library's work it started is done
    AtOnce,  // as soon as it is shown
};

// The library written, the manager opened on its first shared bank and its
// first preset selected, and settled unless `pace` says at once.
CManager openOn(CEditor& e, const CLibrary& library, CPace pace = CPace::Settled)
{
    check(test::writeSharedBanks(library), "no banks written");
    CAppData::writeString(CAppData::local(), zel::CString("preset-manager-selection"),
                          zel::CString((std::to_string(kFirstSharedItem) + " 0").c_str()), nullptr);
    e.click(e.pointOf(kManagerButton));
    CManager m;
    m.name = e.untilOpen(kManagerButton);
    m.banks = dynamic_cast<CTextView*>(e.find(m.name + ".c.banks.frame.list"));
    m.presets = dynamic_cast<CTextView*>(e.find(m.name + ".c.presets.frame.list"));
    if (m.banks == nullptr || m.presets == nullptr)
        fail("the manager has no lists");
    if (pace == CPace::AtOnce) {
        for (int i = 0; m.presets->getWrapper()->getParagraphCount() < library.front().second; ++i) {
            if (i == kMaxStepFrames)
                fail("the manager did not show the bank");
            e.frame();
        }
        return m;
    }
    for (int i = 0; i < kSettleFrames; ++i)
        e.frame();
    // The library's work that opening started is done (a user's click comes
    // a moment after the window shows).
    for (int i = 0; i < kMaxStepFrames && CLibraryStoreQueue::pending() > 0; ++i) {
        CLibraryStoreQueue::flush();
        e.frame();
    }
    return m;
}

// Whether the store refused the change: it answered, and the manager says
// the change was not stored, or kAnsweredWait went by since `answered`
// without it stored.
bool refusedNow(CEditor& e, const CManager& m, std::optional<std::chrono::steady_clock::time_point>& answered)
{
    if (CLibraryStoreQueue::pending() > 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!answered)
        answered = now;
    return !e.popupOf(m.name).empty() || now - *answered > kAnsweredWait;
}

// Runs `act` (the user's action) and frames until `shown` and the record
// holds `stored` banks and presets, or until `refused` says the store refused
// the change, `settleFrames` of them (at least 1) after; the GUI thread's
// time counted, each wake-up a block of its own: the action, each dispatch
// of a frame (a host runs the loop's handler once for each) and
// `afterFrame` (what the user does next, after each frame).
CGuiCost changeUntil(CEditor& e, const std::function<void()>& act, const std::function<bool()>& shown,
                     std::pair<int32_t, int32_t> stored, int settleFrames, const std::function<bool()>& refused,
                     const std::function<void()>& afterFrame = {})
{
    CGuiCost cost;
    const auto timed = [&](const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > cost.blockMs)
            cost.blockCpuMs = threadCpuMs() - cpuStart;
        cost.blockMs = std::max(cost.blockMs, ms);
        cost.guiMs += ms;
    };
    timed(act);
    int settle = settleFrames;
    for (int i = 0; settle > 0; ++i) {
        if (i == kMaxStepFrames)
            fail("the change was not shown and stored");
        e.frame(timed);
        if (afterFrame)
            timed(afterFrame);
        cost.refused = cost.refused || refused();
        if (cost.refused || (shown() && storedCounts() == stored))
            --settle;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cost;
}

// A change made in the manager `m`: as changeUntil, refused when the
// manager says so (refusedNow).
CGuiCost change(CEditor& e, const CManager& m, const std::function<void()>& act, const std::function<bool()>& shown,
                std::pair<int32_t, int32_t> stored, int settleFrames = kSettleFrames)
{
    std::optional<std::chrono::steady_clock::time_point> answered;
    return changeUntil(e, act, shown, stored, settleFrames, [&] { return refusedNow(e, m, answered); });
}

// A change that stores nothing of its own (another process made it): as
// changeUntil, never refused.
CGuiCost change(CEditor& e, const std::function<void()>& act, const std::function<bool()>& shown,
                std::pair<int32_t, int32_t> stored, int settleFrames = kSettleFrames)
{
    return changeUntil(e, act, shown, stored, settleFrames, [] { return false; });
}

// Clicks `button` of the manager, then as `change`.
CGuiCost change(CEditor& e, const CManager& m, const std::string& button, const std::function<bool()>& shown,
                std::pair<int32_t, int32_t> stored, int settleFrames = kSettleFrames)
{
    const CUIPoint at = e.pointOf(m.name + button);
    return change(e, m, [&] { e.click(at); }, shown, stored, settleFrames);
}

int32_t presetsOf(const CLibrary& library)
{
    int32_t n = 0;
    for (const auto& bank : library)
        n += bank.second;
    return n;
}

// The best of the rounds of a step on the big libraries and on the small
// one, taken in turn.
void report(benchmark::State& state, const std::function<CGuiCost(const CLibrary&)>& stepOn)
{
    constexpr int kBig = 0, kHuge = 1, kSmall = 2;
    const CLibrary* libraries[] = {&bigLibrary(), &hugeLibrary(), &smallLibrary()};
    CGuiCost best[3];
    bool first[3] = {true, true, true};
    double worstBlockMs[3] = {};
    double worstBlockCpuMs[3] = {};
    std::vector<double> roundBlockMs[3];
    int refused = 0;
    // A library's rounds follow one another, as a user meets changes of the
    // one library the settings folder holds. Taken in turn, each round would
    // follow the closing of another library, the small one's that of the
    // 30,000 presets: the memory that gives back leaves the allocator's free
    // lists and the caches cold for the objects the next change makes.
    for (auto _ : state)
        for (const int which : {kSmall, kBig, kHuge})
            for (int round = 0; round < kRounds; ++round) {
                const CGuiCost cost = stepOn(*libraries[which]);
                if (first[which] || cost.guiMs < best[which].guiMs)
                    best[which] = cost;
                first[which] = false;
                roundBlockMs[which].push_back(cost.blockMs);
                if (cost.blockMs > worstBlockMs[which]) {
                    worstBlockMs[which] = cost.blockMs;
                    worstBlockCpuMs[which] = cost.blockCpuMs;
                }
                refused += which == kHuge && cost.refused ? 1 : 0;
            }
    for (const auto& [which, prefix] : {std::pair{kBig, "big"}, std::pair{kHuge, "huge"}, std::pair{kSmall, "small"}})
        state.counters[std::string(prefix) + "_median_block_ms"] = median(roundBlockMs[which]);
    for (const auto& [which, prefix] : {std::pair{kBig, "big"}, std::pair{kHuge, "huge"}}) {
        const std::string p(prefix);
        state.counters[p + "_block_ms"] = best[which].blockMs;
        state.counters[p + "_worst_block_ms"] = worstBlockMs[which];
        state.counters[p + "_worst_block_cpu_ms"] = worstBlockCpuMs[which];
        state.counters[p + "_gui_ms"] = best[which].guiMs;
    }
    state.counters["huge_refused"] = refused;
    state.counters["small_block_ms"] = best[kSmall].blockMs;
    state.counters["small_gui_ms"] = best[kSmall].guiMs;
    state.counters["vs_small"] = best[kBig].guiMs / best[kSmall].guiMs;
    state.counters["huge_vs_small"] = best[kHuge].guiMs / best[kSmall].guiMs;
}

// Enter in the new bank's name box, once it holds the keys, keeping the
// name the bank was given: the bank is stored with its name then.
std::function<void()> endNewBankName(CEditor& e, bool& named)
{
    return [&e, &named] {
        if (named || !CWindowSharedData::editBoxHoldsKeys())
            return;
        named = true;
        e.desktop.key(0, uint32_t(PrivateKey::kEnter));
        e.loop.runPending();
    };
}

// `beforeClick` runs with the manager open.
CGuiCost addBank(CEditor& e, const CLibrary& library, const std::function<void()>& beforeClick = {})
{
    const CManager m = openOn(e, library);
    if (beforeClick)
        beforeClick();
    const int32_t rows = m.banks->getWrapper()->getParagraphCount();
    const CUIPoint add = e.pointOf(m.name + ".c.banks.buttons.add");
    std::optional<std::chrono::steady_clock::time_point> answered;
    bool named = false;
    const CGuiCost cost = changeUntil(
            e, [&] { e.click(add); }, [&] { return m.banks->getWrapper()->getParagraphCount() == rows + 1; },
            {int32_t(library.size()) + 1, presetsOf(library)}, kSettleFrames,
            [&] { return refusedNow(e, m, answered); }, endNewBankName(e, named));
    e.closeWindow(m.name);
    return cost;
}

void bank_add(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) { return addBank(e, library); });
}

void preset_add(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        const CManager m = openOn(e, library);
        const int32_t rows = m.presets->getWrapper()->getParagraphCount();
        const CGuiCost cost = change(
                e, m, ".c.presets.buttons.add",
                [&] { return m.presets->getWrapper()->getParagraphCount() == rows + 1; },
                {int32_t(library.size()), presetsOf(library) + 1});
        e.closeWindow(m.name);
        return cost;
    });
}

void preset_add_at_once(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        const CManager m = openOn(e, library, CPace::AtOnce);
        const int32_t rows = m.presets->getWrapper()->getParagraphCount();
        CGuiCost all;
        for (int32_t n = 1; n <= kQuickAdds; ++n) {
            // The next click comes in the frame that shows this change stored.
            const CGuiCost cost = change(
                    e, m, ".c.presets.buttons.add",
                    [&] { return m.presets->getWrapper()->getParagraphCount() == rows + n; },
                    {int32_t(library.size()), presetsOf(library) + n}, n < kQuickAdds ? 1 : kSettleFrames);
            if (cost.blockMs > all.blockMs)
                all.blockCpuMs = cost.blockCpuMs;
            all.blockMs = std::max(all.blockMs, cost.blockMs);
            all.guiMs += cost.guiMs;
        }
        e.closeWindow(m.name);
        return all;
    });
}

void bank_add_locked(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        // Another writer (a thread here, a process in life) holds the lock
        // from before the click for a while.
        CRecordLock held;
        std::thread other;
        const CGuiCost cost = addBank(e, library, [&] {
            const CString path =
                    CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
            check(held.acquire(path, 0), "the lock was not taken");
            other = std::thread([&held] {
                std::this_thread::sleep_for(std::chrono::milliseconds(kHeldLockMs));
                held.release();
            });
        });
        other.join();
        return cost;
    });
}

void bank_add_refused(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        const CManager m = openOn(e, library);
        const CString path = CString::concat(CAppData::local()->getPrimaryFolder(), CString(test::kSharedBankRecord));
        CRecordLock held;
        check(held.acquire(path, 0), "the lock was not taken");
        CAppData::local()->setLockTimeoutMs(kRefusingTimeoutMs);
        const int32_t bankRows = m.banks->getWrapper()->getParagraphCount();
        const int32_t presetRows = m.presets->getWrapper()->getParagraphCount();
        // The user ends the new bank's name at once (Enter keeps the one it
        // was given); the refusal is said after it. Only that ends the step,
        // once the lists show the record again: the chosen long bank listed
        // anew.
        bool named = false;
        const std::function<void()> name = endNewBankName(e, named);
        std::optional<std::chrono::steady_clock::time_point> answered;
        const CUIPoint add = e.pointOf(m.name + ".c.banks.buttons.add");
        const CGuiCost cost = changeUntil(
                e, [&] { e.click(add); }, [] { return false; }, {int32_t(library.size()), presetsOf(library)},
                kSettleFrames,
                [&] {
                    return named && refusedNow(e, m, answered) &&
                           m.banks->getWrapper()->getParagraphCount() == bankRows &&
                           m.presets->getWrapper()->getParagraphCount() == presetRows;
                },
                name);
        CAppData::local()->setLockTimeoutMs(CRecordLock::kDefaultTimeoutMs);
        held.release();
        if (!cost.refused)
            fail("the store took the change");
        e.closeWindow(m.name);
        return cost;
    });
}

// The process's resident memory in bytes.
double residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    fail("no resident size");
}

// The library's record content, as the store holds it.
CBuffer recordOf(const CLibrary& library)
{
    CAudioPresetBankList list;
    check(test::fixtureBanks(library, list), "no banks made");
    CWriteSeqBuffer out;
    check(list.write(out), "no banks written");
    CBuffer content;
    out.detachData(content);
    return content;
}

// The library's work on its way done and answered, and a few frames after.
void settle(bench::CPresetEditor& e)
{
    for (int i = 0; i < kMaxStepFrames && CLibraryStoreQueue::pending() > 0; ++i) {
        CLibraryStoreQueue::flush();
        e.frame();
    }
    for (int i = 0; i < kSettleFrames; ++i)
        e.frame();
}

// Ten changes in the open manager `m`, each stored before the next: bank and
// preset adds (a new bank's name ended at once, Enter) and sorts of the
// first shared bank.
void tenChanges(bench::CPresetEditor& e, const CManager& m)
{
    enum class Step { AddBank, AddPreset, Sort };
    const Step steps[] = {Step::AddBank, Step::AddPreset, Step::AddPreset, Step::Sort,      Step::AddBank,
                          Step::AddPreset, Step::AddPreset, Step::Sort,     Step::AddBank, Step::AddPreset};
    for (const Step step : steps) {
        // The first shared bank chosen, its presets listed.
        e.click(e.pointOf(m.name + ".c.banks.frame.list", kFirstSharedItem));
        settle(e);
        const int32_t rows = m.presets->getWrapper()->getParagraphCount();
        const char* button = step == Step::AddBank     ? ".c.banks.buttons.add"
                             : step == Step::AddPreset ? ".c.presets.buttons.add"
                                                       : ".c.presets.buttons.sort";
        e.click(e.pointOf(m.name + button));
        for (int i = 0; i < kMaxStepFrames; ++i) {
            if (step == Step::AddBank && CWindowSharedData::editBoxHoldsKeys()) {
                e.desktop.key(0, uint32_t(PrivateKey::kEnter));
                e.loop.runPending();
                break;
            }
            if (step == Step::AddPreset && m.presets->getWrapper()->getParagraphCount() == rows + 1)
                break;
            if (step == Step::Sort)
                break;
            e.frame();
        }
        settle(e);
    }
}

void library_memory(benchmark::State& state)
{
    CEditor& e = editor();
    constexpr double kMb = 1024.0 * 1024.0;
    for (auto _ : state) {
        const auto residentWith = [&](const CLibrary& library) {
            const CManager m = openOn(e, library);
            ::malloc_trim(0);
            const double rss = residentBytes();
            e.closeWindow(m.name);
            return rss;
        };
        state.counters["rss_small_mb"] = residentWith(smallLibrary()) / kMb;
        state.counters["rss_mb"] = residentWith(hugeLibrary()) / kMb;
        {
            // The same, open anew, then after ten changes.
            // Untrimmed as a host sees it: the heap's free memory kept.
            const CManager m = openOn(e, hugeLibrary());
            state.counters["rss_open_untrimmed_mb"] = residentBytes() / kMb;
            ::malloc_trim(0);
            state.counters["rss_open_mb"] = residentBytes() / kMb;
            tenChanges(e, m);
            state.counters["rss_changed_untrimmed_mb"] = residentBytes() / kMb;
            ::malloc_trim(0);
            state.counters["rss_changed_mb"] = residentBytes() / kMb;
            const auto [banks, presets] = storedCounts();
            if (banks != int32_t(hugeLibrary().size()) + 3 || presets != presetsOf(hugeLibrary()) + 5)
                fail("the ten changes were not stored");
            e.closeWindow(m.name);
        }
        // Each library decoded three times over and kept: the first two take
        // the pool's free blocks (what the fixtures and earlier libraries
        // gave back), the third the memory a decoded library costs.
        std::vector<std::unique_ptr<CAudioPresetBankList>> kept;
        for (const auto& [library, name] : {std::pair{&bigLibrary(), "big"}, std::pair{&hugeLibrary(), "huge"}}) {
            const CBuffer content = recordOf(*library);
            double before = 0.0;
            for (int copy = 0; copy < 3; ++copy) {
                ::malloc_trim(0);
                before = residentBytes();
                kept.push_back(std::make_unique<CAudioPresetBankList>());
                CMemoryReader in(content.data(), content.size());
                check(kept.back()->read(in), "the record was not decoded");
            }
            const double presets = presetsOf(*library);
            state.counters[std::string(name) + "_preset_bytes"] = (residentBytes() - before) / presets;
            state.counters["record_preset_bytes"] = double(content.size()) / presets;
        }
        kept.clear();
    }
}

void library_decode(benchmark::State& state)
{
    constexpr int kDecodeRounds = 5;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    editor(); // the product's resources, the fixture's presets among them
    const CBuffer content = recordOf(hugeLibrary());
    CBuffer copy(content.size());
    for (auto _ : state) {
        double decodeMs = 1e300;
        double copyMs = 1e300;
        for (int round = 0; round < kDecodeRounds; ++round) {
            {
                CAudioPresetBankList list;
                CMemoryReader in(content.data(), content.size());
                const auto start = Clock::now();
                check(list.read(in), "the record was not decoded");
                decodeMs = std::min(decodeMs, ms(Clock::now() - start));
            }
            const auto start = Clock::now();
            std::memcpy(copy.data(), content.data(), content.size());
            benchmark::DoNotOptimize(copy.data());
            copyMs = std::min(copyMs, ms(Clock::now() - start));
        }
        state.counters["decode_ms"] = decodeMs;
        state.counters["decode_ns_per_preset"] = decodeMs * 1e6 / presetsOf(hugeLibrary());
        state.counters["copy_ms"] = copyMs;
        state.counters["vs_copy"] = decodeMs / copyMs;
    }
}

void bank_load(benchmark::State& state)
{
    CEditor& e = editor();
    const CString folder = CAppData::local()->getPrimaryFolder();
    const CString file("bench-load.cbf");
    report(state, [&](const CLibrary& library) {
        const int32_t presets = kLoadedPresets;
        check(test::writeFixtureBankFile(CString::concat(folder, file), {"Loaded", presets}), "no bank file written");
        const CManager m = openOn(e, library);
        auto* manager = dynamic_cast<CPresetManager*>(e.find(m.name));
        if (manager == nullptr)
            fail("no preset manager");
        const int32_t rows = m.banks->getWrapper()->getParagraphCount();
        // The file dialog's answer.
        CAttrMap args;
        args.get("path").setText(folder);
        args.get("filename").setText(file);
        const CGuiCost cost = change(
                e, m, [&] { check(manager->runEvent(CString("perform-bank-load"), args), "load failed"); },
                [&] { return m.banks->getWrapper()->getParagraphCount() == rows + 1; },
                {int32_t(library.size()) + 1, presetsOf(library) + presets});
        e.closeWindow(m.name);
        return cost;
    });
}

// Another process's change: the record replaced with `library` and one more
// bank of 8 presets (written here under another name, then put in place of
// the record as a writer's rename does); the library it holds now.
CLibrary changeElsewhere(const CLibrary& library)
{
    const std::string folder = CAppData::local()->getPrimaryFolder().toStdString();
    const std::string record = folder + test::kSharedBankRecord;
    const CString scratch("bench-elsewhere");
    CLibrary more = library;
    more.emplace_back("Bank Elsewhere", 8);
    CAppData::local()->writeData(scratch, recordOf(more), nullptr, CAppData::kTypePresetList);
    std::filesystem::copy_file(folder + scratch.toStdString(), record + ".elsewhere",
                               std::filesystem::copy_options::overwrite_existing);
    if (std::rename((record + ".elsewhere").c_str(), record.c_str()) != 0)
        fail("the record was not replaced");
    return more;
}

void changed_elsewhere(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        const CManager m = openOn(e, library);
        const CLibrary more = changeElsewhere(library);
        const int32_t rows = m.banks->getWrapper()->getParagraphCount();
        const CGuiCost cost = change(
                e, m, [] {}, [&] { return m.banks->getWrapper()->getParagraphCount() == rows + 1; },
                {int32_t(more.size()), presetsOf(more)});
        e.closeWindow(m.name);
        return cost;
    });
}

void quick_menu_elsewhere(benchmark::State& state)
{
    CEditor& e = editor();
    report(state, [&](const CLibrary& library) {
        // The library as this process wrote and read it, no manager open.
        check(test::writeSharedBanks(library), "no banks written");
        for (int i = 0; i < kMaxStepFrames && CLibraryStoreQueue::pending() > 0; ++i) {
            CLibraryStoreQueue::flush();
            e.frame();
        }
        for (int i = 0; i < kSettleFrames; ++i)
            e.frame();
        const CLibrary more = changeElsewhere(library);
        // "Session Bank", "Factory ROM", then the shared banks.
        const int32_t rows = int32_t(more.size()) + 2;
        std::string menu;
        const CGuiCost cost = change(
                e,
                [&] {
                    e.desktop.movePointer(e.pointOf(kQuickButton));
                    e.desktop.press();
                    e.loop.runPending();
                    e.desktop.release();
                    e.loop.runPending();
                },
                [&] {
                    if (menu.empty())
                        menu = e.popupOf(kQuickButton);
                    auto* list = menu.empty() ? nullptr : dynamic_cast<CTextView*>(e.find(menu + ".main-frame.list"));
                    return list != nullptr && list->getWrapper()->getParagraphCount() == rows;
                },
                {int32_t(more.size()), presetsOf(more)});
        e.closeWindow(menu);
        return cost;
    });
}

// The first opening of the editor in a process, in a process of its own
// (first_open_child) on the settings of this one.
constexpr char kFirstOpenOutEnv[] = "ZEL_BENCH_FIRST_OPEN_OUT";
constexpr char kFirstOpenBanksEnv[] = "ZEL_BENCH_FIRST_OPEN_BANKS";
// What the started process does after the opening (CAfterOpening's value).
constexpr char kFirstOpenAfterEnv[] = "ZEL_BENCH_FIRST_OPEN_AFTER";
constexpr char kQuickLists[] = "ui.main-window.window-title.button-popup-presets-quick.dynlist-presets";
constexpr int kFirstOpenRounds = 3;
// The figures of the opening alone.
constexpr std::size_t kOpeningFigures = 4;

enum class CAfterOpening {
    Nothing,
    // The manager opened, bank selections, sorts and ten changes.
    Manager,
    // The quick preset menu opened, then the sub-lists of banks.
    QuickSubLists,
    // At once after the opening (the library not arrived yet): the manager
    // clicked, until it shows the library.
    ManagerAtOnce,
    // At once after the opening: the library read as the manager's opening
    // read it before (CSharedBankRecord::read).
    ReadAtOnce,
};

// The figures each kind of process writes.
std::size_t figuresOf(CAfterOpening after)
{
    switch (after) {
    case CAfterOpening::Manager:
        return kOpeningFigures + 7;
    case CAfterOpening::QuickSubLists:
        return kOpeningFigures + 4;
    case CAfterOpening::ManagerAtOnce:
        return 2;
    case CAfterOpening::ReadAtOnce:
        return 1;
    case CAfterOpening::Nothing:
        break;
    }
    return kOpeningFigures;
}

// The longest wake-up of a first action: the click at `at`, then the frames
// (each dispatch timed by `timed`, which keeps the longest in `blockMs`)
// until `shown` and the library's work done, and a few after.
double firstStep(bench::CPresetEditor& e, const std::function<void(const std::function<void()>&)>& timed,
                 double& blockMs, const CUIPoint& at, const std::function<bool()>& shown)
{
    blockMs = 0.0;
    timed([&] { e.click(at); });
    int settled = kSettleFrames;
    for (int i = 0; settled > 0; ++i) {
        if (i == kMaxStepFrames)
            fail("a first action was not shown");
        e.frame(timed);
        if (shown() && CLibraryStoreQueue::pending() == 0)
            --settled;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return blockMs;
}

// The quick preset menu opened on its banks (settled), then a click on the
// first shared bank's row, on the next one's and on the first's again: the
// longest wake-up of each until the bank's presets are shown in a sub-list
// of their own.
void quickSubLists(bench::CPresetEditor& e, const std::function<void(const std::function<void()>&)>& timed,
                   double& blockMs, const CDynListPresets& lists, std::ostream& out)
{
    e.desktop.movePointer(e.pointOf(kQuickButton));
    e.desktop.press();
    e.loop.runPending();
    e.desktop.release();
    e.loop.runPending();
    const std::string banks = e.untilOpen(kQuickButton) + ".main-frame.list";
    settle(e);
    std::string shownBefore;
    const auto subList = [&](int32_t item) {
        shownBefore = e.popupOf(banks);
        return firstStep(e, timed, blockMs, e.pointOf(banks, item), [&] {
            const std::string popup = e.popupOf(banks);
            auto* window = popup.empty() ? nullptr : dynamic_cast<CWindowRenderer*>(e.find(popup + ".window-renderer"));
            auto* list = popup.empty() ? nullptr : dynamic_cast<CTextView*>(e.find(popup + ".main-frame.list"));
            return popup != shownBefore && window != nullptr && window->getPaintCount() > 0 && list != nullptr &&
                   list->getWrapper()->getParagraphCount() ==
                           lists.getSharedBanks().bank(item - kFirstSharedItem)->count();
        });
    };
    const double before = residentBytes();
    out << "quick_first_sub_list_block_ms " << subList(kFirstSharedItem) << "\n";
    out << "quick_first_sub_list_mb " << (residentBytes() - before) / (1024.0 * 1024.0) << "\n";
    out << "quick_second_sub_list_block_ms " << subList(kFirstSharedItem + 1) << "\n";
    out << "quick_later_sub_list_block_ms " << subList(kFirstSharedItem) << "\n";
}

// At once after the editor's opening on `banks` banks, the library's worker
// reading and decoding them for the quick menu's lists, on the first shared
// bank stored as the selection: the manager clicked, and the longest wake-up
// until it shows them there (ManagerAtOnce), or the read its opening made
// before (ReadAtOnce); the figures of either (the opening's are not).
void atOnce(bench::CPresetEditor& e, const std::function<void(const std::function<void()>&)>& timed, double& blockMs,
            CAfterOpening after, int32_t banks, std::ostream& out)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    CAppData::writeString(CAppData::local(), zel::CString("preset-manager-selection"),
                          zel::CString((std::to_string(kFirstSharedItem) + " 0").c_str()), nullptr);
    const auto start = Clock::now();
    if (after == CAfterOpening::ReadAtOnce) {
        CSharedBankList read;
        CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
        check(CSharedBankRecord::read(CAppData::local(), zel::CString(test::kSharedBankRecord), /*reload=*/true, read,
                                      result),
              "the library was not read");
        if (read.count() != banks)
            fail("the library read was not whole");
        out << "read_at_once_ms " << ms(Clock::now() - start) << "\n";
        return;
    }
    blockMs = 0.0;
    timed([&] { e.click(e.pointOf(kManagerButton)); });
    for (int i = 0;; ++i) {
        const std::string name = e.popupOf(kManagerButton);
        auto* manager = name.empty() ? nullptr : dynamic_cast<CPresetManager*>(e.find(name));
        auto* list = name.empty() ? nullptr : dynamic_cast<CTextView*>(e.find(name + ".c.banks.frame.list"));
        auto* presets = name.empty() ? nullptr : dynamic_cast<CTextView*>(e.find(name + ".c.presets.frame.list"));
        if (manager != nullptr && list != nullptr && presets != nullptr && manager->sharedBanks().count() == banks &&
            list->getWrapper()->getParagraphCount() == banks + kFirstSharedItem &&
            list->getWrapper()->selectedParagraph == kFirstSharedItem &&
            presets->getWrapper()->getParagraphCount() == manager->sharedBanks().bank(0)->count())
            break;
        if (i == kMaxStepFrames)
            fail("the manager did not show the library");
        e.frame(timed);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double shownMs = ms(Clock::now() - start);
    // Its frames after: the lists' paint.
    for (int i = 0; i < kSettleFrames; ++i)
        e.frame(timed);
    out << "manager_at_once_block_ms " << blockMs << "\nmanager_at_once_shown_ms " << shownMs << "\n";
}

// The started process: attaches the editor on the library its parent wrote
// and frames until the quick preset menu's lists hold its banks; writes
// the figures, one "name value" a line, to the file kFirstOpenOutEnv names.
void first_open_child(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const int32_t banks = std::atoi(std::getenv(kFirstOpenBanksEnv));
        Clock::time_point start;
        double cpuStart = 0.0;
        // Left to the process's end.
        auto* e = new bench::CPresetEditor([&] {
            start = Clock::now();
            cpuStart = threadCpuMs();
        });
        const double openMs = ms(Clock::now() - start);
        const double openCpuMs = threadCpuMs() - cpuStart;
        auto* lists = dynamic_cast<CDynListPresets*>(e->find(kQuickLists));
        if (lists == nullptr)
            fail("no quick preset lists");
        double blockMs = 0.0;
        const std::function<void(const std::function<void()>&)> timed = [&](const std::function<void()>& work) {
            const auto at = Clock::now();
            work();
            blockMs = std::max(blockMs, ms(Clock::now() - at));
        };
        const auto after = CAfterOpening(std::atoi(std::getenv(kFirstOpenAfterEnv)));
        if (after == CAfterOpening::ManagerAtOnce || after == CAfterOpening::ReadAtOnce) {
            std::ofstream out(std::getenv(kFirstOpenOutEnv));
            atOnce(*e, timed, blockMs, after, banks, out);
            continue;
        }
        const auto shown = Clock::now();
        for (int i = 0;; ++i) {
            CStringArray items;
            lists->getItems(0, items);
            if (items.size() == banks + 2)
                break;
            if (i == kMaxStepFrames)
                fail("the library did not arrive");
            e->frame(timed);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double arriveMs = ms(Clock::now() - shown);
        std::ofstream out(std::getenv(kFirstOpenOutEnv));
        out << "open_ms " << openMs << "\nopen_cpu_ms " << openCpuMs << "\narrive_ms " << arriveMs
            << "\narrive_block_ms " << blockMs << "\n";
        if (after == CAfterOpening::QuickSubLists)
            quickSubLists(*e, timed, blockMs, *lists, out);
        if (after == CAfterOpening::Manager) {
            // The manager opened on the first shared bank, then ten changes:
            // the resident memory as the host sees it (the heap's free
            // memory not given back).
            constexpr double kMb = 1024.0 * 1024.0;
            CAppData::writeString(CAppData::local(), zel::CString("preset-manager-selection"),
                                  zel::CString((std::to_string(kFirstSharedItem) + " 0").c_str()), nullptr);
            e->click(e->pointOf(kManagerButton));
            CManager m;
            m.name = e->untilOpen(kManagerButton);
            m.banks = dynamic_cast<CTextView*>(e->find(m.name + ".c.banks.frame.list"));
            m.presets = dynamic_cast<CTextView*>(e->find(m.name + ".c.presets.frame.list"));
            if (m.banks == nullptr || m.presets == nullptr)
                fail("the manager has no lists");
            settle(*e);
            out << "rss_open_mb " << residentBytes() / kMb << "\n";
            // The first actions of the process, then the same again.
            const auto step = [&](const CUIPoint& at, const std::function<bool()>& shown) {
                return firstStep(*e, timed, blockMs, at, shown);
            };
            const auto select = [&](int32_t item) {
                return step(e->pointOf(m.name + ".c.banks.frame.list", item),
                            [&] { return m.banks->getWrapper()->selectedParagraph == item; });
            };
            const auto sort = [&] { return step(e->pointOf(m.name + ".c.presets.buttons.sort"), [] { return true; }); };
            out << "first_select_block_ms " << select(kFirstSharedItem + 1) << "\n";
            out << "second_select_block_ms " << select(kFirstSharedItem + 2) << "\n";
            out << "later_select_block_ms " << select(kFirstSharedItem + 3) << "\n";
            out << "first_sort_block_ms " << sort() << "\n";
            out << "second_sort_block_ms " << sort() << "\n";
            tenChanges(*e, m);
            out << "rss_changed_mb " << residentBytes() / kMb << "\n";
        }
    }
}

// Registered in the started process alone.
const bool firstOpenChild = [] {
    if (std::getenv(kFirstOpenOutEnv) != nullptr)
        benchmark::RegisterBenchmark("first_open_child", first_open_child)->Iterations(1);
    return true;
}();

// One first opening on `library` in a process of its own: its figures.
std::map<std::string, double> firstOpenIn(CEditor& e, const CLibrary& library, CAfterOpening after)
{
    check(test::writeSharedBanks(library), "no banks written");
    settle(e);
    const std::string folder = std::getenv("XDG_CONFIG_HOME");
    const std::string figures = folder + "/first-open-figures";
    const std::string banks = std::to_string(library.size());
    setenv(bench::CBenchProductEditor::kSettingsEnv, folder.c_str(), 1);
    setenv(kFirstOpenOutEnv, figures.c_str(), 1);
    setenv(kFirstOpenBanksEnv, banks.c_str(), 1);
    setenv(kFirstOpenAfterEnv, std::to_string(int(after)).c_str(), 1);
    const std::map<std::string, double> read =
            bench::childFigures("first_open_child", figures, "the first opening's process failed");
    for (const char* name :
         {bench::CBenchProductEditor::kSettingsEnv, kFirstOpenOutEnv, kFirstOpenBanksEnv, kFirstOpenAfterEnv})
        unsetenv(name);
    if (read.size() != figuresOf(after))
        fail("the first opening's figures are missing");
    return read;
}

void first_open(benchmark::State& state)
{
    CEditor& e = editor();
    for (auto _ : state) {
        for (const auto& [library, prefix] : {std::pair{&smallLibrary(), "small_"}, std::pair{&bigLibrary(), "big_"},
                                              std::pair{&hugeLibrary(), "huge_"}}) {
            // On 8 x 3,750 presets, one process opens the manager, then
            // kFirstOpenRounds the quick menu's sub-lists, then as many
            // the manager at once and as many the read it made before, in
            // turn.
            std::vector<CAfterOpening> processes(kFirstOpenRounds, CAfterOpening::Nothing);
            if (library == &hugeLibrary()) {
                processes.assign(kFirstOpenRounds, CAfterOpening::QuickSubLists);
                processes.insert(processes.begin(), CAfterOpening::Manager);
                for (int round = 0; round < kFirstOpenRounds; ++round)
                    processes.insert(processes.end(), {CAfterOpening::ReadAtOnce, CAfterOpening::ManagerAtOnce});
            }
            std::map<std::string, std::vector<double>> rounds;
            for (const CAfterOpening after : processes)
                for (const auto& [name, value] : firstOpenIn(e, *library, after))
                    rounds[name].push_back(value);
            for (const auto& [name, values] : rounds)
                state.counters[prefix + name] = median(values);
        }
    }
}

// --- The writer's cost of one change (writer_* rows)

// A record of its own: no view of the editor listens to it.
constexpr char kWriterRecord[] = "writer-bench-banks";
constexpr int kWriterRounds = 5;

// The change a writer row measures.
enum class CWriterChange : uint8_t { AddBank, RenameBank, ChangePreset };
// What came before it.
enum class CBefore : uint8_t {
    Own,       // this process's own change: the record is what it wrote
    Elsewhere, // another process's: the record replaced by bytes this process did not write, decoded by the
               // library's worker as its reload does
};

CAppData* writerStore()
{
    return CAppData::local();
}

// Commits `edit` to the writer's record on a thread of its own (as the
// library's store worker does); that thread's processor time.
double commitOnWorker(const CBankListEdit& edit)
{
    double ms = 0.0;
    std::thread worker([&] {
        const double start = threadCpuMs();
        CSharedBankList::CShared after;
        CBankListEdit::CResult result;
        check(edit.commit(writerStore(), CString(kWriterRecord), nullptr, after, result), "the change was not stored");
        ms = threadCpuMs() - start;
        if (!result.changed)
            fail("the change changed nothing");
    });
    worker.join();
    return ms;
}

// The record as another process writes it: the library and one more
// bank, a zlib block in the record's file; then reloaded and decoded as the
// library's worker does it.
void changeElsewhere(const CBuffer& content, int round)
{
    CAudioPresetBankList banks;
    CMemoryReader in(content.data(), content.size());
    check(banks.read(in), "the record was not decoded");
    banks.addBank()->name = CString::fromUtf8("Elsewhere " + std::to_string(round));
    CWriteSeqBuffer out;
    check(banks.write(out), "no banks written");
    CBuffer bytes;
    out.detachData(bytes);
    CWriteSeqBuffer block;
    check(block.writeCompressedData(bytes, CAppData::kTypePresetList), "no block written");
    CBuffer file;
    block.detachData(file);
    const CString path = CString::concat(writerStore()->getPrimaryFolder(), CString(kWriterRecord));
    check(CFileWriter::writeWhole(path, file.data(), int32_t(file.size())), "the record file was not written");
    CError* err = nullptr;
    writerStore()->reloadIfChanged(CString(kWriterRecord), CAppData::kTypePresetList,
                                   [&](const CAppData::CSharedContent& now, uint64_t generation) {
                                       err = CSharedBankRecord::decodeReloaded(writerStore(), CString(kWriterRecord),
                                                                               now, generation);
                                   });
    check(err, "the record was not decoded");
}

// The measured change, round `round` (each round changes the record).
CBankListEdit writerEdit(CWriterChange change, int round, const CAudioPresetBankList& library)
{
    CBankListEdit edit;
    edit.bank = {CString("Bank A"), 0};
    switch (change) {
    case CWriterChange::AddBank:
        edit.kind = CBankListEdit::Kind::AddBank;
        edit.place = CBankListEdit::Place::Before;
        edit.name = CString("New Bank");
        break;
    case CWriterChange::RenameBank:
        edit.kind = CBankListEdit::Kind::RenameBank;
        edit.bank = {CString("Bank B"), 0};
        edit.name = CString::fromUtf8("Bank B " + std::to_string(round));
        break;
    case CWriterChange::ChangePreset: {
        const CAudioPresetBank& bank = *library.bank(0);
        edit.kind = CBankListEdit::Kind::ReplacePreset;
        edit.preset = CBankListEdit::presetRef(bank, bank.count() / 2);
        edit.values = bank.preset(bank.count() / 2 + 1 + round % 2);
        break;
    }
    }
    return edit;
}

// The best and the median processor time of the writer's thread for one
// change of `library` after `before`, and the record file's size then.
struct CWriterCost {
    double bestMs = 0.0;
    double medianMs = 0.0;
    double fileKb = 0.0;
};
CWriterCost writerCost(const CLibrary& library, CWriterChange change, CBefore before, CBankListEdit::Encoding encoding)
{
    CAudioPresetBankList banks;
    check(test::fixtureBanks(library, banks), "no banks made");
    CWriteSeqBuffer out;
    check(banks.write(out), "no banks written");
    CBuffer content;
    out.detachData(content);
    std::vector<double> rounds;
    for (int round = 0; round < kWriterRounds; ++round) {
        // The library as stored, read by a view of the process (the banks
        // the writer starts from are shared with it).
        writerStore()->writeData(CString(kWriterRecord), content, nullptr, CAppData::kTypePresetList);
        CSharedBankList shown;
        CSharedBankRecord::Result read = CSharedBankRecord::Result::Missing;
        check(CSharedBankRecord::read(writerStore(), CString(kWriterRecord), false, shown, read), "not read");
        // This process's change before: a bank of 8 presets added.
        CBankListEdit own;
        own.kind = CBankListEdit::Kind::AddBank;
        own.name = CString("Own");
        own.encoding = encoding;
        commitOnWorker(own);
        if (before == CBefore::Elsewhere)
            changeElsewhere(content, round);
        CBankListEdit edit = writerEdit(change, round, banks);
        edit.encoding = encoding;
        rounds.push_back(commitOnWorker(edit));
    }
    const std::string path = CString::concat(writerStore()->getPrimaryFolder(), CString(kWriterRecord)).toStdString();
    return {*std::min_element(rounds.begin(), rounds.end()), median(rounds),
            double(std::filesystem::file_size(path)) / 1024.0};
}

void writerRows(benchmark::State& state, CWriterChange change)
{
    editor(); // the product's resources, the fixture's presets among them
    for (auto _ : state)
        for (const auto& [library, prefix] : {std::pair{&bigLibrary(), "big"}, std::pair{&hugeLibrary(), "huge"}})
            for (const auto& [before, suffix] :
                 {std::pair{CBefore::Own, ""}, std::pair{CBefore::Elsewhere, "_elsewhere"}}) {
                const std::string p = std::string(prefix) + suffix;
                const CWriterCost cost = writerCost(*library, change, before, CBankListEdit::Encoding::Changed);
                const CWriterCost whole = writerCost(*library, change, before, CBankListEdit::Encoding::Whole);
                state.counters[p + "_ms"] = cost.bestMs;
                state.counters[p + "_median_ms"] = cost.medianMs;
                state.counters[p + "_whole_ms"] = whole.bestMs;
                state.counters[p + "_whole_median_ms"] = whole.medianMs;
                state.counters[p + "_vs_whole"] = cost.medianMs / whole.medianMs;
                if (before == CBefore::Own) {
                    state.counters[p + "_file_kb"] = cost.fileKb;
                    state.counters[p + "_whole_file_kb"] = whole.fileKb;
                }
            }
}

void writer_add_bank(benchmark::State& state)
{
    writerRows(state, CWriterChange::AddBank);
}

void writer_rename_bank(benchmark::State& state)
{
    writerRows(state, CWriterChange::RenameBank);
}

void writer_change_preset(benchmark::State& state)
{
    writerRows(state, CWriterChange::ChangePreset);
}

} // namespace

BENCHMARK(writer_add_bank)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writer_rename_bank)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writer_change_preset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(first_open)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(library_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(library_decode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bank_add)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(preset_add)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(preset_add_at_once)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bank_add_locked)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bank_add_refused)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bank_load)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(changed_elsewhere)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(quick_menu_elsewhere)->Iterations(1)->Unit(benchmark::kMillisecond);
