#include "UI/Presets/CBankRecordCheck.h"

#include "Core/CAppData.h"
#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace zel {

namespace {

// What was asked of a read on its way.
struct CAsked {
    // Asked for again while it ran.
    bool again = false;
    // A reader waits for the record's banks (CBankRecordCheck::read).
    bool decode = false;
};

// The records whose read is on its way, by store and name. Never
// destroyed, and empty whenever no read is on its way (no pooled memory in
// it).
struct CReadsOnTheirWay {
    std::mutex mutex;
    // Signalled when a read ends.
    std::condition_variable ended;
    std::map<std::pair<const CAppData*, std::string>, CAsked> records;
};

CReadsOnTheirWay& readsOnTheirWay()
{
    static CNeverDestroyed<CReadsOnTheirWay> reads;
    return reads.get();
}

class CReadJob : public CLibraryStoreQueue::CJob {
public:
    CReadJob(CAppData* store, const CString& name) : store_(store), name_(name) {}
    CError* store() override
    {
        CError* err = nullptr;
        CReadsOnTheirWay& reads = readsOnTheirWay();
        const std::pair<const CAppData*, std::string> record{store_, name_.toStdString()};
        bool decode = false;
        for (;;) {
            // A check that no reader waits for tells of no unreadable file:
            // the user hears of it from the action that meets it.
            bool reader = decode;
            {
                std::lock_guard<std::mutex> lock(reads.mutex);
                if (auto it = reads.records.find(record); it != reads.records.end())
                    reader = reader || it->second.decode;
            }
            const CAppData::CQuietReads quiet(!reader);
            store_->reloadIfChanged(name_, CAppData::kTypePresetList,
                                    [this, &err](const CAppData::CSharedContent& content, uint64_t generation) {
                                        CError::release(err);
                                        err = CSharedBankRecord::decodeReloaded(store_, name_, content, generation);
                                    });
            {
                std::lock_guard<std::mutex> lock(reads.mutex);
                if (auto it = reads.records.find(record); it != reads.records.end())
                    decode = it->second.decode;
            }
            // Read before and never decoded (a long record a reader left
            // to this worker): its readers hear when it is.
            bool decoded = false;
            if (err == nullptr && decode)
                err = CSharedBankRecord::decodeCached(store_, name_, decoded);
            if (decoded) {
                CUpdateRecord update;
                update.key = int64_t(store_->getRecordId(name_));
                store_->notify(&update);
            }
            // Asked for again while this read ran (the files were stamped
            // before they were read): a change made meanwhile is read now,
            // as its asker may not ask again (a menu that opened). Else
            // done: a change made from now on is read by the next check.
            std::lock_guard<std::mutex> lock(reads.mutex);
            auto it = reads.records.find(record);
            if (it != reads.records.end() && it->second.again) {
                it->second.again = false;
                continue;
            }
            reads.records.erase(record);
            reads.ended.notify_all();
            return err;
        }
    }
    void done(CError* err) override
    {
        // A damaged record: its readers show why when they read it.
        if (err != nullptr)
            CError::logAndRelease(CError::add(err, ZEL_HERE, name_));
    }

private:
    CAppData* store_;
    CString name_;
};

} // namespace

void CBankRecordCheck::check(CAppData* store, const CString& name)
{
    submitRead(store, name, /*always=*/false);
}

void CBankRecordCheck::read(CAppData* store, const CString& name)
{
    submitRead(store, name, /*always=*/true);
}

void CBankRecordCheck::awaitDecoding(const CAppData* store, const CString& name, int32_t timeoutMs)
{
    if (store == nullptr || name.isEmpty())
        return;
    CReadsOnTheirWay& reads = readsOnTheirWay();
    const std::pair<const CAppData*, std::string> record{store, name.toStdString()};
    std::unique_lock<std::mutex> lock(reads.mutex);
    const auto decoding = [&] {
        const auto it = reads.records.find(record);
        return it != reads.records.end() && it->second.decode;
    };
    // Read, not decoded there: nothing to wait for.
    if (!decoding())
        return;
    reads.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return reads.records.find(record) == reads.records.end(); });
}

void CBankRecordCheck::submitRead(CAppData* store, const CString& name, bool always)
{
    if (store == nullptr || name.isEmpty())
        return;
    CReadsOnTheirWay& reads = readsOnTheirWay();
    const std::pair<const CAppData*, std::string> record{store, name.toStdString()};
    {
        // A read on its way looks once more when it is done.
        std::lock_guard<std::mutex> lock(reads.mutex);
        if (auto it = reads.records.find(record); it != reads.records.end()) {
            it->second.again = true;
            it->second.decode = it->second.decode || always;
            return;
        }
    }
    if (!always && !store->mayHaveChanged(name, CAppData::kTypePresetList))
        return;
    {
        std::lock_guard<std::mutex> lock(reads.mutex);
        CAsked asked;
        asked.decode = always;
        if (!reads.records.emplace(record, asked).second)
            return;
    }
    CLibraryStoreQueue::submit(std::make_unique<CReadJob>(store, name));
}

} // namespace zel
