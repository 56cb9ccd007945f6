#include "UI/Presets/CBankRecordCheck.h"

#include "Core/CAppData.h"
#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "UI/Presets/CLibraryStoreQueue.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace zel {

namespace {

// The records whose read is on its way, by store and name. Never destroyed,
// and empty whenever no read is on its way (no pooled memory in it).
struct CReadsOnTheirWay {
    std::mutex mutex;
    std::set<std::pair<const CAppData*, std::string>> records;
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
        store_->reloadIfChanged(name_, CAppData::kTypePresetList,
                                [this, &err](const CBuffer& content, uint64_t generation) {
                                    err = CSharedBankRecord::decodeReloaded(store_, name_, content, generation);
                                });
        // Done: a change made from now on is read by the next check (the
        // files were stamped before they were read).
        CReadsOnTheirWay& reads = readsOnTheirWay();
        std::lock_guard<std::mutex> lock(reads.mutex);
        reads.records.erase({store_, name_.toStdString()});
        return err;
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
    {
        std::lock_guard<std::mutex> lock(reads.mutex);
        if (reads.records.count({store, name.toStdString()}) != 0)
            return;
    }
    if (!store->mayHaveChanged(name, CAppData::kTypePresetList))
        return;
    {
        std::lock_guard<std::mutex> lock(reads.mutex);
        if (!reads.records.insert({store, name.toStdString()}).second)
            return;
    }
    CLibraryStoreQueue::submit(std::make_unique<CReadJob>(store, name));
}

} // namespace zel
