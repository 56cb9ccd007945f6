// Opening the editor's secondary windows with the pointer.
#include "EditorWindows.h"

#include "CHostRunLoop.h"
#include "CProbe.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>
#include <X11/keysym.h>
#include <zlib.h>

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
// adds a bank and starts its name's edit; the bank is stored with its name
// once the edit ends (Return, as a user ends it), as a user's library grows.
constexpr int32_t kAddBankX = 68;
constexpr int32_t kAddBankY = 270;
constexpr int kAddedBanks = 3;
// How long the stored list may take to show the added banks.
constexpr int kStoredMs = 5000;
// The stored list the "+" adds to, in the settings folder: a block "alst"
// (its id, the data's size, a check value, then the data as a zlib stream)
// whose data begins with the number of banks; all numbers little-endian.
constexpr char kBankRecord[] = "/Kestrelin/Audio Plug-Ins/ZDR-330/shared-banks";
constexpr size_t kBlockHead = 12;
constexpr uint32_t kMostRecordBytes = 64u << 20;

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

uint32_t littleEndian(const unsigned char* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The number of banks in the stored list: 0 without a record, -1 when the
// record cannot be read.
int storedBankCount()
{
    const char* settings = std::getenv("XDG_CONFIG_HOME");
    std::ifstream in(std::string(settings != nullptr ? settings : "") + kBankRecord, std::ios::binary);
    if (!in)
        return 0;
    const std::vector<unsigned char> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (block.size() <= kBlockHead || std::string_view(reinterpret_cast<const char*>(block.data()), 4) != "alst")
        return -1;
    const uint32_t size = littleEndian(block.data() + 4);
    if (size < 4 || size > kMostRecordBytes)
        return -1;
    std::vector<unsigned char> data(size);
    uLongf inflated = size;
    if (::uncompress(data.data(), &inflated, block.data() + kBlockHead, uLong(block.size() - kBlockHead)) != Z_OK ||
        inflated != size)
        return -1;
    return int(littleEndian(data.data()));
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
        const int before = storedBankCount();
        for (int bank = 0; bank < kAddedBanks; ++bank) {
            click(probe, loop, x + kAddBankX, y + kAddBankY);
            loop.runFor(kSettleMs);
            // The proposed name kept: Return in the name box, the pointer
            // still in the manager (the keys follow it without a window
            // manager).
            probe.key(XK_Return);
            loop.runFor(kSettleMs);
        }
        int stored = before;
        const bool added =
            before >= 0 && loop.runUntil([&] { return (stored = storedBankCount()) == before + kAddedBanks; }, kStoredMs);
        report.expect(added, "the " + std::to_string(kAddedBanks) + " banks \"+\" added were stored: " +
                                 std::to_string(stored) + " stored, " + std::to_string(before) + " before" + at);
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
