// The application-data stores' record files, which other processes may
// change too: stamping and reading them (again only when they changed), and
// changing a record under its lock.
#include "Core/CAppData.h"
#include "Core/CAppDataHeldNotices.h"

#include "Core/CError.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CResourceDirectory.h"
#include "Core/CRecordLock.h"
#include "Core/CZlibTrail.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <zlib.h>

namespace zel {

namespace {

// The updates under way in this process, by store and record id: a reload
// leaves such a record to its update.
struct CUpdatesUnderWay {
    std::mutex mutex;
    std::map<std::pair<const CAppData*, int64_t>, int32_t> counts;
};

CUpdatesUnderWay& updatesUnderWay()
{
    // Outlives every store, and holds no memory while no update runs (a
    // module unloaded keeps nothing of it).
    static CNeverDestroyed<CUpdatesUnderWay> updates;
    return updates.get();
}

// Counts an update of a record from its start to its end.
class CUpdateUnderWay {
public:
    CUpdateUnderWay(const CAppData* store, int64_t id) : key_(store, id)
    {
        std::lock_guard<std::mutex> lock(updatesUnderWay().mutex);
        ++updatesUnderWay().counts[key_];
    }
    ~CUpdateUnderWay()
    {
        CUpdatesUnderWay& updates = updatesUnderWay();
        std::lock_guard<std::mutex> lock(updates.mutex);
        if (--updates.counts[key_] == 0)
            updates.counts.erase(key_);
    }
    CUpdateUnderWay(const CUpdateUnderWay&) = delete;
    CUpdateUnderWay& operator=(const CUpdateUnderWay&) = delete;

    static bool isUnderWay(const CAppData* store, int64_t id)
    {
        CUpdatesUnderWay& updates = updatesUnderWay();
        std::lock_guard<std::mutex> lock(updates.mutex);
        return updates.counts.count({store, id}) != 0;
    }

private:
    std::pair<const CAppData*, int64_t> key_;
};

} // namespace

bool CAppData::cacheMovedLocked(int64_t id, uint64_t startGeneration) const
{
    const CCachedRecord* cached = cache_.lookup(id);
    const uint64_t now = cached != nullptr ? cached->generation : kNoGeneration;
    return now != startGeneration || (cached != nullptr && cached->unsaved) || CUpdateUnderWay::isUnderWay(this, id);
}

CAppData::CCachedRecord CAppData::knownForRead(const CCachedRecord& cached)
{
    CCachedRecord known;
    known.type = cached.type;
    known.fileChecksum = cached.fileChecksum;
    known.checked = cached.checked;
    known.content = cached.content;
    known.trail = cached.trail;
    return known;
}

std::array<CFileStamp, CAppData::kSourceFolders> CAppData::stampSources(const CString& name) const
{
    const int64_t now = wallClockNs();
    std::array<CFileStamp, kSourceFolders> stamps;
    size_t i = 0;
    for (const CString* folder : {&primaryFolder_, &secondaryFolder_, &bundleSideFolder_}) {
        if (!folder->isEmpty())
            stamps[i] = CFileStamp::take(CString::concat(*folder, name), now);
        ++i;
    }
    return stamps;
}

bool CAppData::sourcesUnchanged(const CString& name, const CCachedRecord& cached) const
{
    return cached.stamped && stampsUnchanged(name, cached.sources);
}

bool CAppData::stampsUnchanged(const CString& name, const std::array<CFileStamp, kSourceFolders>& stamps) const
{
    const std::array<CFileStamp, kSourceFolders> now = stampSources(name);
    for (size_t i = 0; i < kSourceFolders; ++i)
        if (!now[i].sameAs(stamps[i]))
            return false;
    return true;
}

namespace {

// A record file that is there and cannot be read: whatever the reader met,
// the store may not take it for absent.
CError* unreadableRecord(CError* err, const CString& path)
{
    err->kind = CError::Kind::Unreadable;
    err->subject = path;
    return err;
}

} // namespace

CError* CAppData::readRecordBytes(const CString& path, CBuffer& bytes, bool& found)
{
    found = false;
    // Looked at before it is opened: only a missing file is absent, and a
    // folder in a record's place (which opens, and reads as nothing or
    // fails) is no record.
    struct stat st {};
    if (::stat(path.toStdString().c_str(), &st) != 0) {
        const int failure = errno;
        if (failure == ENOENT)
            return nullptr;
        found = true;
        return unreadableRecord(
                CError::add(nullptr, ZEL_HERE, path,
                            "@zelstr_CAppData_read_StatError Unable to look at file '%1' (error %2).", path,
                            CString::fromInt(failure)),
                path);
    }
    found = true;
    if (S_ISDIR(st.st_mode))
        return unreadableRecord(
                CError::add(nullptr, ZEL_HERE, path, "@zelstr_CAppData_read_Folder '%1' is a folder, not a file.",
                            path),
                path);
    CFileReader file;
    CError* err = file.open(path, /*readWrite=*/false);
    int64_t size = 0;
    if (err == nullptr)
        err = file.getSize(size);
    if (err == nullptr && (size < 0 || size > int64_t(INT32_MAX)))
        err = CError::add(nullptr, ZEL_HERE, path, "@zelstr_CAppData_read_TooLarge The record is too large.");
    if (err == nullptr) {
        bytes.setSize(uint32_t(size));
        err = file.read(bytes.data(), int32_t(size));
    }
    if (err == nullptr)
        return nullptr;
    bytes = CBuffer();
    return unreadableRecord(CError::add(err, ZEL_HERE, path), path);
}

CAppData::SourceRead CAppData::readFromSources(const CString& name, uint32_t type, const CCachedRecord* known,
                                               CBuffer& out, uint32_t& checksum,
                                               std::shared_ptr<const CZlibTrail>& trail)
{
    // The bytes of a source: the content again when they are the known
    // ones, else decoded (a file's along the trail of the known content);
    // false when they hold no block of the type.
    const auto decode = [&](const uint8_t* bytes, uint32_t size, const CSharedContent& file, const CString& where,
                            bool isPrimary, SourceRead& read) {
        checksum = uint32_t(::crc32(0, bytes, size));
        if (known != nullptr && known->checked && known->type == type && known->fileChecksum == checksum) {
            read = SourceRead::Same;
            return true;
        }
        CError* err = nullptr;
        if (file != nullptr) {
            const bool sameType = known != nullptr && known->type == type;
            err = CZlibTrail::read(file, type, sameType ? known->trail : nullptr,
                                   sameType ? known->content.get() : nullptr, out, trail);
        } else {
            CMemoryReader reader(bytes, size);
            err = reader.readCompressedData(out, type);
        }
        if (err == nullptr) {
            read = SourceRead::Read;
            return true;
        }
        // A damaged record, or one of another type: the next source speaks,
        // and the user hears of a damaged file the store writes.
        if (isPrimary)
            noteUnreadable(where, CError::Kind::Damaged, err);
        CError::logAndRelease(CError::add(err, ZEL_HERE, where));
        return false;
    };
    SourceRead read = SourceRead::Nothing;
    for (const CString* folder : {&primaryFolder_, &secondaryFolder_, &bundleSideFolder_}) {
        if (folder->isEmpty())
            continue;
        const CString path = CString::concat(*folder, name);
        const bool isPrimary = folder == &primaryFolder_;
        CBuffer bytes;
        bool found = false;
        if (CError* err = readRecordBytes(path, bytes, found)) {
            // There and not readable: the next source speaks, and the user
            // hears of a file no write may replace.
            if (isPrimary)
                noteUnreadable(path, CError::Kind::Unreadable, err);
            CError::logAndRelease(CError::add(err, ZEL_HERE, path));
            continue;
        }
        if (!found) {
            if (isPrimary)
                noteReadable(path);
            continue; // no such record here
        }
        const CSharedContent file = shareContent(std::move(bytes));
        if (decode(file->data(), file->size(), file, path, isPrimary, read)) {
            if (isPrimary)
                noteReadable(path);
            return read;
        }
    }
    // The built-in default, never a file of that name elsewhere.
    const CString builtIn = CString::concat(defaultPrefix_, name);
    const CResourceBlob* blob = CResourceDirectory::find(builtIn);
    if (blob != nullptr && decode(blob->data, blob->size, nullptr, builtIn, /*isPrimary=*/false, read))
        return read;
    return SourceRead::Nothing;
}

const CAppData::CCachedRecord* CAppData::rereadLocked(int64_t id, const CString& name, uint32_t type, bool& changed)
{
    changed = false;
    CCachedRecord* cached = cache_.lookup(id);
    const CCachedRecord* known = cached != nullptr && cached->type == type ? cached : nullptr;
    CSourcesRead read;
    readSources(name, type, known, read);
    // Nothing readable: a reload keeps the cached record of the same type.
    if (read.read == SourceRead::Nothing)
        return known;
    return &cacheReread(id, type, read, changed);
}

void CAppData::readSources(const CString& name, uint32_t type, const CCachedRecord* known, CSourcesRead& read)
{
    stampForRead(name, read);
    read.read = readFromSources(name, type, known, read.content, read.checksum, read.trail);
    if (read.read == SourceRead::Read)
        read.shared = shareContent(std::move(read.content));
}

void CAppData::stampForRead(const CString& name, CSourcesRead& read) const
{
    read.sources = stampSources(name);
    read.settled = std::all_of(read.sources.begin(), read.sources.end(),
                               [](const CFileStamp& s) { return s.isSettled(); });
}

CAppData::CCachedRecord& CAppData::cacheReread(int64_t id, uint32_t type, CSourcesRead& read, bool& changed,
                                               CCacheSpare* spare)
{
    changed = false;
    foundNothing_.remove(id);
    CCachedRecord& entry = cache_.findOrInsert(id, nullptr, spare)->value;
    if (read.read == SourceRead::Read) {
        // The same content read again keeps its generation.
        CSharedContent incoming = read.shared != nullptr ? std::move(read.shared) : shareContent(std::move(read.content));
        changed = entry.generation == kNoGeneration || entry.type != type || entry.content == nullptr ||
                  !(*entry.content == *incoming);
        if (changed)
            entry.generation = newGeneration();
        entry.type = type;
        read.replaced = std::exchange(entry.content, std::move(incoming));
        read.replacedTrail = std::exchange(entry.trail, std::move(read.trail));
    }
    entry.unsaved = 0;
    entry.fileChecksum = read.checksum;
    entry.checked = 1;
    entry.sources = read.sources;
    entry.stamped = read.settled ? 1 : 0;
    return entry;
}

CAppData::CSharedContent CAppData::cacheWritten(int64_t id, const CString& name, CSharedContent content,
                                               uint32_t type, uint32_t checksum)
{
    foundNothing_.remove(id);
    CCachedRecord& entry = cache_[id];
    entry.type = type;
    CSharedContent replaced = std::exchange(entry.content, std::move(content));
    // Not inflated from a file: no trail to read a change along.
    entry.trail.reset();
    entry.generation = newGeneration();
    entry.unsaved = 0;
    entry.fileChecksum = checksum;
    entry.checked = 1;
    // Written just now: the stamps vouch for nothing until they settle.
    entry.sources = stampSources(name);
    entry.stamped = 0;
    return replaced;
}

void CAppData::setLockTimeoutMs(int32_t ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lockTimeoutMs_ = ms;
}

CError* CAppData::updateData(const CString& name, uint32_t type, const void* sender, const CRecordEdit& edit)
{
    const CRecordChange change = [&edit](const CSharedContent& current, CBuffer& content, bool& changed) {
        content = copyOf(current);
        return edit(content, changed);
    };
    return updateData(name, type, sender, change, CRecordWriter());
}

CError* CAppData::updateData(const CString& name, uint32_t type, const void* sender, const CRecordChange& change,
                             const CRecordWriter& writer)
{
    if (!isValidRecordName(name))
        return CError::add(nullptr, ZEL_HERE, relativePath_,
                           "@zelstr_CAppData_writeData_InvalidName Invalid record name \"%1\".", name);
    CUpdateRecord update;
    update.sender = sender;
    CString path;
    int32_t timeoutMs = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        resolveOnce();
        if (CError* folderErr = folderError(name))
            return folderErr;
        update.key = int64_t(recordIdLocked(name));
        path = CString::concat(primaryFolder_, name);
        timeoutMs = lockTimeoutMs_;
    }
    // Meant for a worker thread: the store's mutex is not held while the
    // update waits for another writer nor while it edits and writes, so
    // that the store's other callers (a render tick's reload check) never
    // wait for them; the record's lock keeps every other writer out until
    // the cache holds the result. Until then a reload leaves the record to
    // the update.
    const CUpdateUnderWay underWay(this, update.key);
    // A damaged record met by the read is said with the copy the write
    // keeps of it, in one message.
    const CAppDataHeldNotices heldNotices;
    CRecordLock fileLock;
    CError* err = fileLock.acquire(path, timeoutMs);
    // The writers waiting see the steps below go on (and the edit's own).
    const CRecordLock::CWork work(fileLock);
    bool changedElsewhere = false;
    bool changed = false;
    CSharedContent current;
    CBuffer content;
    CFoundFile found;
    if (err == nullptr) {
        // What the cache holds is taken under the store's mutex; the files
        // are read, checked and decoded and the content copied without it.
        // Nothing else changes them meanwhile: the record's lock keeps the
        // writers out and the reloads leave the record to this update.
        CCachedRecord known;
        bool hasKnown = false;
        bool held = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            const CCachedRecord* cached = cache_.lookup(update.key);
            if (cached != nullptr && cached->type == type) {
                known = *cached;
                hasKnown = true;
                held = !cached->unsaved && sourcesUnchanged(name, *cached);
            }
        }
        const CCachedRecord* knownRecord = hasKnown ? &known : nullptr;
        CSourcesRead read;
        if (!held)
            stampForRead(name, read);
        // A file that cannot be read is not changed: what it holds is not known.
        err = inspectPrimary(name, type, knownRecord, found);
        current = known.content;
        if (err == nullptr && !held) {
            // The look inflated the primary file, the first source: that is
            // the read, not read and inflated again (megabytes, on a busy
            // machine, while the user waits for the change).
            if (found.inflated) {
                noteReadable(path);
                read.read = SourceRead::Read;
                read.content = std::move(found.content);
                read.checksum = found.checksum;
            } else {
                read.read = readFromSources(name, type, knownRecord, read.content, read.checksum, read.trail);
            }
            if (read.read != SourceRead::Nothing) {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                current = cacheReread(update.key, type, read, changedElsewhere).content;
            }
        }
    }
    if (err == nullptr) {
        CRecordLock::workGoesOn();
        const bool hadContent = current != nullptr && !current->isEmpty();
        err = change(current, content, changed);
        CRecordLock::workGoesOn();
        if (err != nullptr && err->kind == CError::Kind::Damaged && hadContent) {
            // Content its user cannot read is no content to change; where the
            // primary file gave it, that file is kept aside first.
            CError::logAndRelease(CError::add(err, ZEL_HERE, path));
            err = nullptr;
            if (found.exists && !found.unreadable) {
                bool exists = false;
                err = readRecordBytes(path, found.bytes, exists);
                found.unreadable = err == nullptr && exists && !found.bytes.isEmpty();
            }
            if (err == nullptr) {
                content = CBuffer();
                changed = false;
                err = change(nullptr, content, changed);
            }
        }
    }
    uint32_t checksum = 0;
    if (err == nullptr && changed)
        err = writeRecordFile(name, content, type, found, checksum, writer.writeBlock);
    current.reset();
    CSharedContent written;
    if (err == nullptr && changed)
        written = shareContent(std::move(content));
    if (written != nullptr) {
        const CSharedContent kept = written;
        uint64_t generation = kNoGeneration;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            written = cacheWritten(update.key, name, std::move(written), type, checksum);
            generation = cache_.lookup(update.key)->generation;
        }
        if (writer.written)
            writer.written(kept, generation);
    }
    written.reset(); // the content replaced, let go of outside the mutex
    fileLock.release();
    if (changedElsewhere || (err == nullptr && changed))
        notify(&update);
    return err != nullptr ? CError::add(err, ZEL_HERE, path) : nullptr;
}

// Whether a reload must read the files, or why not.
CAppData::ReloadCheck CAppData::reloadCheckLocked(const CString& name, uint32_t type, int64_t& id)
{
    CReloadStamps stamps;
    const ReloadCheck check = reloadLookLocked(name, type, id, stamps);
    if (check != ReloadCheck::Read)
        return check;
    return reloadStampsHold(name, stamps) ? ReloadCheck::Unchanged : ReloadCheck::Read;
}

CAppData::ReloadCheck CAppData::reloadLookLocked(const CString& name, uint32_t type, int64_t& id,
                                                 CReloadStamps& stamps, CNameSpare* spare)
{
    resolveOnce();
    if (!isValidRecordName(name))
        return ReloadCheck::Invalid;
    id = int64_t(recordIdLocked(name, spare));
    const CCachedRecord* cached = cache_.lookup(id);
    if (cached != nullptr && cached->unsaved)
        return ReloadCheck::Unsaved;
    // A change of this process on its way to the file: its update reads
    // the file under the record's lock and tells the listeners itself.
    if (CUpdateUnderWay::isUnderWay(this, id))
        return ReloadCheck::UnderWay;
    if (cached != nullptr && cached->type == type && cached->stamped)
        stamps.cached = cached->sources;
    // Nothing to read at the last look: unchanged while nothing came since.
    if (const auto* nothing = foundNothing_.lookup(id))
        stamps.nothing = *nothing;
    return ReloadCheck::Read;
}

bool CAppData::reloadStampsHold(const CString& name, const CReloadStamps& stamps) const
{
    return (stamps.cached && stampsUnchanged(name, *stamps.cached)) ||
           (stamps.nothing && stampsUnchanged(name, *stamps.nothing));
}

bool CAppData::mayHaveChanged(const CString& name, uint32_t type)
{
    // A reader or writer of the store busy now: the next tick looks.
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    int64_t id = 0;
    return reloadCheckLocked(name, type, id) == ReloadCheck::Read;
}

bool CAppData::reloadIfChanged(const CString& name, uint32_t type, const CReloaded& beforeTelling)
{
    CUpdateRecord update;
    // What the cache knew when the read began: the checksum to spare the
    // decoding of the same bytes, the generation to tell whether a write or
    // another read came meanwhile.
    CCachedRecord known;
    bool hasKnown = false;
    uint64_t startGeneration = kNoGeneration;
    CReloadStamps stamps;
    // A worker's reload (the editor's palette read ahead) is often the first
    // use of the record's name in the process, and its entries are new: the
    // nodes are made before the mutex, which the editor's thread waits on.
    CNameSpare nameSpare(name);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (reloadLookLocked(name, type, update.key, stamps, &nameSpare) != ReloadCheck::Read)
            return false;
        if (const CCachedRecord* cached = cache_.lookup(update.key)) {
            startGeneration = cached->generation;
            hasKnown = cached->type == type;
            known = knownForRead(*cached);
        }
    }
    // The files are looked at and read without the store's mutex (they are
    // named by the folders, fixed once resolved): a slow file system, or a
    // worker that loses its processor in the stat, keeps none of the
    // store's other callers waiting. A write meanwhile moves the cache,
    // which the read below then leaves as it is.
    if (reloadStampsHold(name, stamps))
        return false;
    CSourcesRead read;
    readSources(name, type, hasKnown ? &known : nullptr, read);
    std::optional<CCacheSpare> cacheSpare;
    std::optional<CNothingSpare> nothingSpare;
    if (read.read == SourceRead::Nothing)
        nothingSpare.emplace(update.key);
    else
        cacheSpare.emplace(update.key);
    CSharedContent content;
    uint64_t generation = kNoGeneration;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Written or read again meanwhile: the cache is as new as this read.
        if (cacheMovedLocked(update.key, startGeneration))
            return false;
        if (read.read == SourceRead::Nothing) {
            // Looked for again only once a path changes (or, unsettled, at
            // the next reload).
            if (read.settled)
                foundNothing_.findOrInsert(update.key, nullptr, &*nothingSpare)->value = read.sources;
            return false;
        }
        const CCachedRecord& entry = cacheReread(update.key, type, read, changed, &*cacheSpare);
        if (changed && beforeTelling) {
            content = entry.content;
            generation = entry.generation;
        }
    }
    if (!changed)
        return false;
    // The shared content is never changed in place: read where it is.
    if (beforeTelling)
        beforeTelling(content, generation);
    notify(&update);
    return true;
}

} // namespace zel
