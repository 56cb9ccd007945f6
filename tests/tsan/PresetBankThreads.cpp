// Two threads over banks that share their presets, run under
// ThreadSanitizer, as the preset library's editor and worker use them: each
// round the editor hands a list sharing its bank to the worker, which writes
// the list out and lets go of it while the editor goes on changing its own
// copy of the bank (editing, sorting, removing and inserting presets). An
// edit must copy a preset the worker still reads and may change in place
// one the worker has let go of; whichever thread lets go of a preset last
// frees it. ThreadSanitizer must report no race, and the worker's bytes must
// be those of the list as it was handed over. Then banks read from a list's
// stored bytes, whose presets' values two threads decode at once.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Audio/Params/CAudioPresetStored.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace zel;

namespace {

constexpr int32_t kPresets = 64;
constexpr int kRounds = 400;
// Presets the editor changes a round, half before the worker lets go.
constexpr int32_t kEditsPerRound = 48;

void check(bool ok, const char* what, int round)
{
    if (!ok) {
        std::fprintf(stderr, "preset_bank_threads: round %d: %s\n", round, what);
        std::exit(1);
    }
}

CBuffer bufferOf(const std::string& s)
{
    return CBuffer(s.data(), uint32_t(s.size()));
}

std::string bytesOf(const CAudioPresetBankList& list)
{
    CWriteSeqBuffer out;
    CError::logAndRelease(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

int main()
{
    CAudioPresetBankList shown;
    CAudioPresetBank* first = shown.addBank();
    first->name = "Threads";
    for (int32_t i = 0; i < kPresets; ++i) {
        CAudioPreset* preset = first->addPreset();
        preset->name = CString(("p" + std::to_string(i)).c_str());
        preset->values.set(CString("k"), bufferOf("v" + std::to_string(i)));
    }
    for (int round = 0; round < kRounds; ++round) {
        auto held = std::make_shared<CAudioPresetBankList>();
        held->shareBanks(shown);
        const std::string expected = bytesOf(*held);
        std::string written;
        // The worker lets go once the editor has its own bank (a list is
        // used by one thread at a time: the bank it holds is copied first).
        std::atomic<bool> copied{false};
        std::thread worker([&written, &copied, held = std::move(held)]() mutable {
            written = bytesOf(*held);
            while (!copied.load(std::memory_order_acquire))
                std::this_thread::yield();
            held.reset();
        });
        CAudioPresetBank& own = *shown.editBank(0);
        copied.store(true, std::memory_order_release);
        check(own.count() == kPresets, "the bank's presets", round);
        for (int32_t e = 0; e < kEditsPerRound; ++e) {
            const int32_t i = (round * 7 + e * 5) % own.count();
            own.editPreset(i)->values.set(CString("k"), bufferOf("r" + std::to_string(round)));
            if (e == kEditsPerRound / 2)
                own.sortByName(own);
        }
        const int32_t gone = round % own.count();
        const std::string name = own.preset(gone)->name.toStdString();
        own.removePreset(gone);
        own.insertPreset(own.count() - gone)->name = CString(name.c_str());
        worker.join();
        check(written == expected, "the worker wrote the list as it was handed over", round);
    }
    // Banks read from a record's bytes: their presets' values decoded on
    // first use by whichever thread reads them first, here two at once
    // (the editor's lists and the worker), one block kept for both.
    const std::string stored = bytesOf(shown);
    int32_t entries = 0;
    for (int32_t i = 0; i < shown.bank(0)->count(); ++i)
        entries += int32_t(shown.bank(0)->preset(i)->values.count());
    for (int round = 0; round < kRounds / 8; ++round) {
        CAudioPresetBankList read;
        CAudioPresetStored::CSpans spans;
        CError::logAndRelease(CAudioPresetStored::readList(
                std::make_shared<const CBuffer>(stored.data(), uint32_t(stored.size())), {}, read, spans));
        check(read.count() == 1 && read.bank(0)->count() == kPresets, "the stored list's presets", round);
        const CAudioPresetBank& bank = *read.bank(0);
        std::atomic<int32_t> seen{0};
        std::thread worker([&bank, &seen] {
            for (int32_t i = bank.count() - 1; i >= 0; --i)
                seen.fetch_add(int32_t(bank.preset(i)->values.count()), std::memory_order_relaxed);
        });
        for (int32_t i = 0; i < bank.count(); ++i)
            check(bank.preset(i)->values == shown.bank(0)->preset(i)->values, "stored values decoded", round);
        worker.join();
        check(seen.load() == entries, "the worker's decoded values", round);
    }
    std::printf("preset_bank_threads: %d rounds\n", kRounds);
    return 0;
}
