// Looking for another process's change of a bank-list record off the GUI
// thread: a check asked for while a read of the record is on its way is not
// lost (a menu that opens asks once).

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CBankRecordCheck.h"
#include "UI/Presets/CLibraryStoreQueue.h"

#include "support/ZelTest.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace zel::test {
namespace {

constexpr char kVendor[] = "Kestrelin";
constexpr char kGroup[] = "Audio Plug-Ins";
constexpr char kProduct[] = "ZDR-330";

// A record's content: one bank of `presets` presets named `bank`.
CBuffer libraryBytes(const char* bank, int32_t presets)
{
    CAudioPresetBankList list;
    CAudioPresetBank* added = list.addBank();
    added->name = CString(bank);
    for (int32_t i = 0; i < presets; ++i) {
        CAudioPreset* preset = added->addPreset();
        preset->name = CString(("Preset " + std::to_string(i)).c_str());
        preset->values.set(CString("gain"), CBuffer("1", 1));
    }
    CWriteSeqBuffer out;
    EXPECT_OK(list.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

// Hears the store tell of another process's change (no sender); holds the
// first telling, and the read that tells it, until released.
class CHeldReload : public CUpdateListener {
public:
    CHeldReload(CAppData* store, const CString& name) { CAppData::addListener(this, store, name); }
    ~CHeldReload() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override
    {
        if (record != nullptr && record->sender != nullptr)
            return;
        if (++told_ == 1) {
            entered_.set_value();
            released_.get_future().wait();
        }
    }
    bool waitEntered() { return entered_.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
    void release() { released_.set_value(); }
    int told() const { return told_; }

private:
    std::atomic<int> told_{0};
    std::promise<void> entered_;
    std::promise<void> released_;
};

TEST(BankRecordCheckTest, AChangeMadeWhileAReadRunsIsReadWhenAskedForMeanwhile)
{
    if (CAppData::local() == nullptr)
        CAppData::startup(kVendor, kGroup, kProduct);
    CAppData* store = CAppData::local();
    const CString name("record-check-meanwhile");
    store->writeData(name, libraryBytes("Mine", 2), nullptr, CAppData::kTypePresetList);

    // Another process on the same folder, with a store of its own.
    CAppDataLocal other(kVendor, kGroup, kProduct);
    other.writeData(name, libraryBytes("Theirs", 3), nullptr, CAppData::kTypePresetList);
    CHeldReload held(store, name);
    CBankRecordCheck::check(store, name);
    ASSERT_TRUE(held.waitEntered()) << "the change was not read";

    // The read has stamped and read the files; the other process changes
    // the record again and a menu opens now, asking once.
    const CBuffer latest = libraryBytes("Theirs Again", 4);
    other.writeData(name, latest, nullptr, CAppData::kTypePresetList);
    CBankRecordCheck::check(store, name);
    held.release();
    CLibraryStoreQueue::flush();

    EXPECT_EQ(held.told(), 2);
    CBuffer now;
    store->readData(name, now, CAppData::kTypePresetList, /*reload=*/false);
    EXPECT_TRUE(now == latest) << "this process still holds the first change";
    CLibraryStoreQueue::finish();
}

} // namespace
} // namespace zel::test
