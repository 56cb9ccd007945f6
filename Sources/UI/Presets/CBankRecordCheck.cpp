#include "UI/Presets/CBankRecordCheck.h"

#include "Core/CAppData.h"
#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace zel {

namespace {

// The records whose read is on its way, by store and name, each with
// whether it was asked for again meanwhile. Never destroyed, and empty
// whenever no read is on its way (no pooled memory in it).
struct CReadsOnTheirWay {
    std::mutex mutex;
    std::map<std::pair<const CAppData*, std::string>, bool> records;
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
        for (;;) {
            store_->reloadIfChanged(name_, CAppData::kTypePresetList,
                                    [this, &err](const CAppData::CSharedContent& content, uint64_t generation) {
                                        CError::release(err);
                                        err = CSharedBankRecord::decodeReloaded(store_, name_, content, generation);
                                    });
            // Asked for again while this read ran (the files were stamped
            // before they were read): a change made meanwhile is read now,
            // as its asker may not ask again (a menu that opened). Else
            // done: a change made from now on is read by the next check.
            std::lock_guard<std::mutex> lock(reads.mutex);
            auto it = reads.records.find(record);
            if (it != reads.records.end() && it->second) {
                it->second = false;
                continue;
            }
            reads.records.erase(record);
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
    if (store == nullptr || name.isEmpty())
        return;
    CReadsOnTheirWay& reads = readsOnTheirWay();
    const std::pair<const CAppData*, std::string> record{store, name.toStdString()};
    {
        // A read on its way looks once more when it is done.
        std::lock_guard<std::mutex> lock(reads.mutex);
        if (auto it = reads.records.find(record); it != reads.records.end()) {
            it->second = true;
            return;
        }
    }
    if (!store->mayHaveChanged(name, CAppData::kTypePresetList))
        return;
    {
        std::lock_guard<std::mutex> lock(reads.mutex);
        if (!reads.records.emplace(record, false).second)
            return;
    }
    CLibraryStoreQueue::submit(std::make_unique<CReadJob>(store, name));
}

} // namespace zel
