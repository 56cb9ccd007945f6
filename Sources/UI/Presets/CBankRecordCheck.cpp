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

using CRecordKey = std::pair<const CAppData*, std::string>;

// How the last read for readers of a record ended when it had no banks to
// give them: the content it met (kNoGeneration: none) and, for damaged
// content, what its decoding said.
struct CEndedBare {
    uint64_t generation = CAppData::kNoGeneration;
    std::string why;
};

// The records whose read is on its way, by store and name, and the reads for
// readers that ended without banks. Never destroyed, and holding no pooled
// memory: the reads on their way are gone whenever none is, the ended ones
// are a few names and texts (forgotten at the teardown).
struct CReadsOnTheirWay {
    std::mutex mutex;
    // Signalled when a read ends.
    std::condition_variable ended;
    std::map<CRecordKey, CAsked> records;
    std::map<CRecordKey, CEndedBare> bare;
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
        const CRecordKey record{store_, name_.toStdString()};
        bool decode = false;
        // The content the last decoding looked at (the error's when it
        // failed; kNoGeneration: the store held none).
        uint64_t lookedAt = CAppData::kNoGeneration;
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
                                    [this, &err, &lookedAt](const CAppData::CSharedContent& content,
                                                            uint64_t generation) {
                                        CError::release(err);
                                        err = CSharedBankRecord::decodeReloaded(store_, name_, content, generation);
                                        lookedAt = generation;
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
                err = CSharedBankRecord::decodeCached(store_, name_, decoded, lookedAt);
            if (decoded)
                tellReaders();
            // Asked for again while this read ran (the files were stamped
            // before they were read): a change made meanwhile is read now,
            // as its asker may not ask again (a menu that opened). Else
            // done: a change made from now on is read by the next check.
            bool bare = false;
            {
                std::lock_guard<std::mutex> lock(reads.mutex);
                auto it = reads.records.find(record);
                if (it != reads.records.end() && it->second.again) {
                    it->second.again = false;
                    continue;
                }
                // No banks for the readers (no content, or damaged): they
                // hear it, and take it from `reading` until the content
                // changes, instead of asking again.
                bare = decode && (err != nullptr || lookedAt == CAppData::kNoGeneration);
                if (bare)
                    reads.bare[record] = CEndedBare{lookedAt, CError::getText(err).toStdString()};
                else if (decode)
                    reads.bare.erase(record);
                reads.records.erase(record);
                reads.ended.notify_all();
            }
            // Once the read is no longer on its way: a reader that hears of
            // it finds how it ended.
            if (bare)
                tellReaders();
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
    // The record's listeners hear of it, as of a write.
    void tellReaders()
    {
        CUpdateRecord update;
        update.key = int64_t(store_->getRecordId(name_));
        store_->notify(&update);
    }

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
    const CRecordKey record{store, name.toStdString()};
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

CBankRecordCheck::Reading CBankRecordCheck::reading(const CAppData* store, const CString& name, uint64_t generation,
                                                    CString& why)
{
    why = CString();
    if (store == nullptr || name.isEmpty())
        return Reading::NotAsked;
    CReadsOnTheirWay& reads = readsOnTheirWay();
    const CRecordKey record{store, name.toStdString()};
    std::lock_guard<std::mutex> lock(reads.mutex);
    if (const auto it = reads.records.find(record); it != reads.records.end() && it->second.decode)
        return Reading::OnItsWay;
    const auto it = reads.bare.find(record);
    if (it == reads.bare.end() || it->second.generation != generation)
        return Reading::NotAsked;
    why = CString::fromUtf8(it->second.why);
    return Reading::EndedBare;
}

void CBankRecordCheck::forgetEnded()
{
    CReadsOnTheirWay& reads = readsOnTheirWay();
    std::lock_guard<std::mutex> lock(reads.mutex);
    reads.bare.clear();
}

void CBankRecordCheck::submitRead(CAppData* store, const CString& name, bool always)
{
    if (store == nullptr || name.isEmpty())
        return;
    CReadsOnTheirWay& reads = readsOnTheirWay();
    const CRecordKey record{store, name.toStdString()};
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
    CLibraryStoreQueue::submit(std::make_unique<CReadJob>(store, name), CLibraryStoreQueue::Lane::Background);
}

} // namespace zel
