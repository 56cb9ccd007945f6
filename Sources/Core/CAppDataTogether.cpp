// The records of one change stored whole or not at all (a colour scheme is
// its name and its palette): every record's lock and file first, then the
// writes, a file already written put back when a later one fails.
#include "Core/CAppData.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CRecordLock.h"
#include "Core/CSystem.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>

namespace zel {

namespace {

// One record of the change as it goes: its path, its lock, the file as it
// was (put back when a later record fails) and what the write gave.
struct CPlannedWrite {
    const CAppData::CRecordWrite* write = nullptr;
    CString path;
    int64_t id = 0;
    CRecordLock lock;
    bool existed = false;
    CBuffer before;
    bool written = false;
    uint32_t checksum = 0;
};

// Puts a record file back as it was before the change: its old bytes, or
// no file.
CError* putBack(const CString& path, const CBuffer& bytes, bool existed)
{
    if (!existed) {
        if (CSystem::removeFile(path))
            return nullptr;
        return CError::add(nullptr, ZEL_HERE, path, "@zelstr_CAppData_putBack_Remove Could not remove '%1'.", path);
    }
    CError* err = CFileWriter::writeWhole(path, bytes.data(), int32_t(bytes.size()));
    return err != nullptr ? CError::add(err, ZEL_HERE, path) : nullptr;
}

} // namespace

bool CAppData::stringWrite(CAppData* store, const CString& name, const CString& text, const void* sender,
                           CRecordWrite& write)
{
    write = CRecordWrite();
    write.store = store;
    write.name = name;
    write.type = kTypeString;
    write.sender = sender;
    return store != nullptr && stringContent(name, text, write.content);
}

bool CAppData::storeData(const CString& name, const CBuffer& content, const void* sender, uint32_t type)
{
    std::vector<CRecordWrite> writes(1);
    writes[0] = CRecordWrite{this, name, content, type, sender};
    return storeTogether(writes);
}

bool CAppData::storeString(CAppData* store, const CString& name, const CString& text, const void* sender)
{
    std::vector<CRecordWrite> writes(1);
    return stringWrite(store, name, text, sender, writes[0]) && storeTogether(writes);
}

bool CAppData::storeTogether(const std::vector<CRecordWrite>& writes)
{
    if (writes.empty())
        return true;
    std::vector<std::unique_ptr<CPlannedWrite>> plan;
    CError* err = nullptr;
    CAppData* refusedBy = nullptr;
    CString refusedPath;
    // Says why the change is not stored, naming the record that refused it.
    const auto refuse = [&](CError* why, CPlannedWrite& at) {
        err = why;
        refusedBy = at.write->store;
        refusedPath = at.path;
    };
    for (const CRecordWrite& write : writes) {
        CAppData* store = write.store;
        if (store == nullptr)
            return false; // nowhere to store it, nobody to tell
        auto planned = std::make_unique<CPlannedWrite>();
        planned->write = &write;
        std::lock_guard<std::recursive_mutex> lock(store->mutex_);
        store->resolveOnce();
        if (!isValidRecordName(write.name)) {
            planned->path = write.name;
            if (err == nullptr)
                refuse(CError::add(nullptr, ZEL_HERE, store->relativePath_,
                                   "@zelstr_CAppData_writeData_InvalidName Invalid record name \"%1\".", write.name),
                       *planned);
            plan.push_back(std::move(planned));
            continue;
        }
        planned->id = int64_t(store->recordIdLocked(write.name));
        planned->path = CString::concat(store->primaryFolder_, write.name);
        if (err == nullptr)
            if (CError* folder = store->folderError(write.name))
                refuse(folder, *planned);
        plan.push_back(std::move(planned));
    }
    // The locks in the order of their paths, as every writer of several
    // records takes them: two such changes never wait for each other.
    std::vector<CPlannedWrite*> byPath;
    for (auto& planned : plan)
        byPath.push_back(planned.get());
    std::sort(byPath.begin(), byPath.end(),
              [](const CPlannedWrite* a, const CPlannedWrite* b) { return a->path < b->path; });
    for (CPlannedWrite* planned : byPath) {
        if (err != nullptr)
            break;
        CAppData* store = planned->write->store;
        int32_t timeoutMs = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(store->mutex_);
            timeoutMs = store->lockTimeoutMs_;
        }
        if (CError* busy = planned->lock.acquire(planned->path, timeoutMs))
            refuse(busy, *planned);
    }
    // Every file looked at before any is written: one that cannot be read
    // stops the whole change.
    std::vector<CFoundFile> found(plan.size());
    bool unreadable = false;
    for (size_t i = 0; i < plan.size() && err == nullptr; ++i) {
        CPlannedWrite& planned = *plan[i];
        CAppData* store = planned.write->store;
        std::lock_guard<std::recursive_mutex> lock(store->mutex_);
        if (CError* refused = store->inspectPrimary(planned.write->name, planned.write->type,
                                                    store->cache_.lookup(planned.id), found[i])) {
            unreadable = true;
            refuse(CError::classify(refused, CError::Kind::Unreadable), planned);
            break;
        }
        if (CError* old = readRecordBytes(planned.path, planned.before, planned.existed))
            refuse(old, planned);
    }
    for (size_t i = 0; i < plan.size() && err == nullptr; ++i) {
        CPlannedWrite& planned = *plan[i];
        CAppData* store = planned.write->store;
        std::lock_guard<std::recursive_mutex> lock(store->mutex_);
        if (CError* failed = store->writeRecordFile(planned.write->name, planned.write->content, planned.write->type,
                                                    found[i], planned.checksum))
            refuse(failed, planned);
        else
            planned.written = true;
    }
    // A record that cannot be put back holds the change: it counts as
    // stored, and its listeners hear of it.
    if (err != nullptr)
        for (auto& planned : plan)
            if (planned->written) {
                CError* back = putBack(planned->path, planned->before, planned->existed);
                planned->written = back != nullptr;
                CError::logAndRelease(back);
            }
    std::vector<CSharedContent> replaced;
    for (auto& planned : plan) {
        planned->lock.release();
        if (!planned->written)
            continue;
        CAppData* store = planned->write->store;
        CSharedContent content = shareContent(CBuffer(planned->write->content));
        std::lock_guard<std::recursive_mutex> lock(store->mutex_);
        replaced.push_back(
                store->cacheWritten(planned->id, planned->write->name, std::move(content), planned->write->type,
                                    planned->checksum));
    }
    replaced.clear(); // the contents replaced, let go of outside the mutexes
    for (auto& planned : plan)
        if (planned->written) {
            CUpdateRecord update;
            update.sender = planned->write->sender;
            update.key = planned->id;
            planned->write->store->notify(&update);
        }
    if (err == nullptr)
        return true;
    // One message for the change: a file that cannot be read is said as the
    // reason the change was not stored, not once more on its own.
    CError::log(err);
    if (unreadable)
        refusedBy->noteToldUnreadable(refusedPath);
    refusedBy->listRefused(refusedPath, err);
    return false;
}

} // namespace zel
