// Opening the editor's secondary windows with the pointer.
#include "EditorWindows.h"

#include "CHostRunLoop.h"
#include "CProbe.h"

#include <cstdint>
#include <string_view>

namespace zel::vst3host {

namespace {

// Long enough for a first open under valgrind; a window that opens ends the
// wait at once.
constexpr int kWindowOpenMs = 30000;
// Between the pointer's move, press and release: the editor reads each.
constexpr int kInputGapMs = 60;
// After a window opened: its first paint, before the next click.
constexpr int kSettleMs = 300;

constexpr char kInformation[] = "Information and Settings";
constexpr char kPresetManager[] = "Preset Manager";
// The Preset Manager's "+" under its bank list, in its points: each click
// adds a bank to the stored list (and starts the new bank's name edit,
// which the next click ends), as a user's library grows.
constexpr int32_t kAddBankX = 68;
constexpr int32_t kAddBankY = 270;
constexpr int kAddedBanks = 3;

// Where a window's button is: in the main window or in the information
// window, in points at content scale 1 from that window's top-left corner.
enum class Opener { MainWindow, Information };

struct CWindowRow {
    const char* title;
    Opener opener;
    int32_t x;
    int32_t y;
};

// The information window first: the three after it open from there.
const CWindowRow kWindows[] = {
    {kInformation, Opener::MainWindow, 527, 14},              // the gear
    {"ZDR-330 Version Change History", Opener::Information, 115, 281},
    {"UI Color Editor", Opener::Information, 653, 73},        // beside the colour scheme's Load
    {"Global Settings", Opener::Information, 541, 286},
    {kPresetManager, Opener::MainWindow, 57, 14},             // "Presets"
};

// Where the windows are moved once open: the information window below the
// main window, the others to its right, each a little below the one before.
constexpr int32_t kInformationTop = 240;
constexpr int32_t kOthersLeft = 720;
constexpr int32_t kOthersStep = 40;

void click(x11check::CProbe& probe, CHostRunLoop& loop, int32_t x, int32_t y)
{
    probe.moveTo(x, y);
    loop.runFor(kInputGapMs);
    probe.button(1, true);
    loop.runFor(kInputGapMs);
    probe.button(1, false);
    loop.runFor(kInputGapMs);
}

} // namespace

void openEveryWindow(x11check::CProbe& probe, CHostRunLoop& loop, CReport& report, const std::string& at)
{
    int32_t othersTop = 0;
    for (const CWindowRow& row : kWindows) {
        int32_t x = 0, y = 0;
        if (row.opener == Opener::Information) {
            const uint32_t information = probe.topLevelTitled(kInformation);
            if (information == 0 || !probe.rootPosition(information, x, y)) {
                report.expect(false, std::string("the information window is open to open ") + row.title + at);
                continue;
            }
        }
        click(probe, loop, x + row.x, y + row.y);
        uint32_t window = 0;
        const bool opened =
            loop.runUntil([&] { return (window = probe.topLevelTitled(row.title)) != 0; }, kWindowOpenMs);
        report.expect(opened, std::string("a click opens \"") + row.title + "\"" + at);
        if (!opened)
            continue;
        if (std::string_view(row.title) == kInformation) {
            probe.moveWindow(window, 0, kInformationTop);
        } else {
            probe.moveWindow(window, kOthersLeft, othersTop);
            othersTop += kOthersStep;
        }
        loop.runFor(kSettleMs);
    }
    int32_t x = 0, y = 0;
    const uint32_t manager = probe.topLevelTitled(kPresetManager);
    if (manager != 0 && probe.rootPosition(manager, x, y)) {
        for (int bank = 0; bank < kAddedBanks; ++bank) {
            click(probe, loop, x + kAddBankX, y + kAddBankY);
            loop.runFor(kSettleMs);
        }
    }
    // The pointer off every window, as a user leaves them.
    probe.moveTo(probe.rootWidth() - 1, probe.rootHeight() - 1);
}

std::string viewableWindows(x11check::CProbe& probe)
{
    std::string titles;
    for (const CWindowRow& row : kWindows)
        if (probe.topLevelTitled(row.title) != 0)
            titles += std::string(titles.empty() ? "" : ", ") + row.title;
    return titles;
}

} // namespace zel::vst3host
