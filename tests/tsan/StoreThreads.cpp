// A settings store shared by threads, run under ThreadSanitizer, as the
// preset library uses it: a worker changes a record through `updateData`
// (its read, copy and decode are made without the store's mutex) while the
// GUI thread reads, looks for and reloads the record, and a second store
// on the same folder (another process) changes it too, so that the worker's
// updates also start from content written elsewhere. ThreadSanitizer must
// report no race; every change must be in the record at the end.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CSystem.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace zel;

namespace {

constexpr uint32_t kType = CAppData::kTypeData;
constexpr int kWorkerChanges = 150;
constexpr int kElsewhereChanges = 40;
// Bytes the record starts with, so that a copy of it is not trivial.
constexpr uint32_t kBaseBytes = 64 * 1024;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "store_threads: %s\n", what);
        std::exit(1);
    }
}

CAppData::CRecordEdit appending(char mark)
{
    return [mark](CBuffer& content, bool& changed) -> CError* {
        content.append(&mark, 1);
        changed = true;
        return nullptr;
    };
}

void changeRecord(CAppData& store, const CString& name, char mark, int times)
{
    for (int i = 0; i < times; ++i) {
        CError* err = store.updateData(name, kType, nullptr, appending(mark));
        if (err != nullptr)
            CError::print(err);
        check(err == nullptr, "an update failed");
    }
}

} // namespace

int main()
{
    const std::string vendor = "V-store-threads-" + std::to_string(::getpid());
    const std::string folder = CSystem::getPreferencesFolder().toStdString() + vendor;
    CAppDataLocal worker(vendor.c_str(), "Audio Plug-Ins", "ZDR-330");
    CAppDataLocal elsewhere(vendor.c_str(), "Audio Plug-Ins", "ZDR-330");
    const CString name("list");
    {
        CBuffer base(kBaseBytes);
        std::fill(base.data(), base.data() + base.size(), uint8_t('.'));
        worker.writeData(name, base, nullptr, kType);
    }

    std::atomic<bool> done{false};
    std::thread gui([&] {
        uint64_t generation = CAppData::kNoGeneration;
        for (int round = 0; !done.load(std::memory_order_acquire); ++round) {
            CBuffer content;
            worker.readData(name, content, kType, round % 2 == 0);
            check(content.size() >= kBaseBytes, "a read lost the record's bytes");
            worker.readDataUnlessHeld(name, content, kType, round % 3 == 0, generation);
            if (worker.mayHaveChanged(name, kType))
                worker.reloadIfChanged(name, kType, [](const CAppData::CSharedContent& reloaded, uint64_t) {
                    check(reloaded != nullptr && reloaded->size() >= kBaseBytes, "a reload lost the record's bytes");
                });
        }
    });
    std::thread other([&] { changeRecord(elsewhere, name, 'y', kElsewhereChanges); });
    changeRecord(worker, name, 'x', kWorkerChanges);
    other.join();
    done.store(true, std::memory_order_release);
    gui.join();

    CBuffer last;
    worker.readData(name, last, kType, true);
    const auto* bytes = reinterpret_cast<const char*>(last.data());
    check(last.size() == kBaseBytes + kWorkerChanges + kElsewhereChanges, "the record's size at the end");
    check(std::count(bytes, bytes + last.size(), 'x') == kWorkerChanges, "every change of the worker");
    check(std::count(bytes, bytes + last.size(), 'y') == kElsewhereChanges, "every change made elsewhere");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("store_threads: %d and %d changes\n", kWorkerChanges, kElsewhereChanges);
    return 0;
}
