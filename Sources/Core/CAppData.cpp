/*
 * Keeps named records in three process-wide stores, each with its own folder path, and answers
 * reads from a cache in memory where it can. A name is turned into a number that keys both the
 * cache and the change notifications. A read resolves the folders once and goes to the files when
 * the cache cannot answer; a write takes the record's file lock, then the store's mutex, replaces
 * the file, updates the cache and tells the listeners after both locks are released. Methods whose
 * names end in `Locked` expect the caller to hold the mutex. The accessors give null before
 * `startup` and after `shutdown`.
 */
#include "Core/CAppData.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CRecordLock.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <atomic>
#include <zlib.h>

namespace zel {

namespace {

// Plain pointers that no lock guards: `startup` has to be done before other threads use the
// accessors, and `shutdown` has to wait until they have stopped.
CAppData* gGlobal = nullptr;
CAppData* gGroup = nullptr;
CAppData* gLocal = nullptr;
// Content generations, unique in the process.
std::atomic<uint64_t> gGeneration{CAppData::kNoGeneration};


// Puts a slash after each part, the last one included: "V" and "G" give "V/G/". Record names are
// appended straight to such a path, and `initFolders` splits it at the first slash.
CString joined(std::initializer_list<const char*> parts)
{
    CString s;
    for (const char* p : parts) {
        s.append(p);
        s.append("/");
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- the three stores

CAppData::CAppData(const CString& relativePath, const CString& bundleSideName, const char* defaultPrefix)
    : relativePath_(relativePath), bundleSideName_(bundleSideName), defaultPrefix_(defaultPrefix),
      lockTimeoutMs_(CRecordLock::kDefaultTimeoutMs)
{
}

CAppDataGlobal::CAppDataGlobal(const char* vendor, const char*)
    : CAppData(joined({vendor}), CString(), "AppDataGlobal_")
{
}

CAppDataGroup::CAppDataGroup(const char* vendor, const char* group)
    : CAppData(joined({vendor, group}), CString(), "AppDataGroup_")
{
}

// The one store that names a folder beside the bundle; the other two pass an empty name, for which
// `initFolders` skips that lookup.
CAppDataLocal::CAppDataLocal(const char* vendor, const char* group, const char* product)
    : CAppData(joined({vendor, group, product}), joined({product}), "AppDataLocal_")
{
}

// A store that exists is kept, so a second call changes nothing, even with other names.
void CAppData::startup(const char* vendor, const char* group, const char* product)
{
    if (gGlobal == nullptr)
        gGlobal = new CAppDataGlobal(vendor, group);
    if (gGroup == nullptr)
        gGroup = new CAppDataGroup(vendor, group);
    if (gLocal == nullptr)
        gLocal = new CAppDataLocal(vendor, group, product);
}

// Deletes in the reverse order of creation. Each pointer is cleared, so the accessors return null
// and `startup` can create the stores anew.
void CAppData::shutdown()
{
    for (CAppData** store : {&gLocal, &gGroup, &gGlobal}) {
        delete *store;
        *store = nullptr;
    }
}

CAppData* CAppData::global()
{
    return gGlobal;
}

CAppData* CAppData::group()
{
    return gGroup;
}

CAppData* CAppData::local()
{
    return gLocal;
}

// A null result has two causes that `known` tells apart: an unknown type sets it to false, while a
// known type whose store does not exist leaves it true.
CAppData* CAppData::forStorageType(const CString& type, bool* known)
{
    CAppData* store = nullptr;
    bool isKnown = true;
    if (type == "local")
        store = local();
    else if (type == "group")
        store = group();
    else if (type == "global")
        store = global();
    else
        isKnown = false;
    if (known != nullptr)
        *known = isKnown;
    return store;
}

// Increments before returning, so the first generation handed out is one above `kNoGeneration`,
// which stays free to mean that there is no content.
uint64_t CAppData::newGeneration()
{
    return ++gGeneration;
}

// ---------------------------------------------------------------- names and identifiers

bool CAppData::isValidRecordName(const CString& name)
{
    // The name becomes a file name directly inside the store's folder, so nothing in it may lead
    // elsewhere. Two dots in a row are refused anywhere, which also rules out a name like "a..b".
    if (name.isEmpty() || name == "." || name.find(CString("..")) >= 0)
        return false;
    for (uint32_t i = 0; i < name.length(); ++i) {
        const uint32_t c = name[i];
        if (c == '/' || c == '\\' || c == 0)
            return false;
    }
    return true;
}

// The first lookup of a name inserts it with the next counter value; later lookups find that entry
// and return the same number. The caller holds the mutex, which also guards the counter.
uint64_t CAppData::recordIdLocked(const CString& name, CNameSpare* spare)
{
    bool inserted = false;
    auto* node = names_.findOrInsert(name, &inserted, spare);
    if (inserted)
        node->value = ++idCounter_;
    return node->value;
}

uint64_t CAppData::getRecordId(const CString& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return recordIdLocked(name);
}

// The argument is the address of a `CString` cast to an integer, as `addListener` passes it. A
// null address gives key 0.
int64_t CAppData::getKey(intptr_t keyArgument)
{
    const auto* name = reinterpret_cast<const CString*>(keyArgument);
    return name != nullptr ? int64_t(getRecordId(*name)) : 0;
}

// The name travels as its address, which `getKey` casts back and turns into the record's number,
// the same one that `writeRecord` puts into `update.key`.
void CAppData::addListener(CUpdateListener* listener, CAppData* store, const CString& name)
{
    CUpdateNotifier::addListener(listener, store, reinterpret_cast<intptr_t>(&name));
}

// ---------------------------------------------------------------- folders

bool CAppData::initFolders()
{
    const CString& appFolder = CSystem::appFolder();
    const CString prefs = CSystem::getPreferencesFolder();
    primaryFolder_ = CString();
    secondaryFolder_ = CString();
    bundleSideFolder_ = CString();
    if (!appFolder.isEmpty()) {
        if (!bundleSideName_.isEmpty()) {
            bundleSideFolder_ = CString::concat(appFolder, bundleSideName_);
            if (!CSystem::isFolderExisting(bundleSideFolder_))
                bundleSideFolder_ = CString();
        }
        // "<vendor> Settings" beside the bundle takes the vendor folder's place.
        const int32_t slash = relativePath_.findChar('/');
        if (slash >= 0) {
            // With the relative path "V/G/" this looks for "V Settings" in the application folder
            // and, if it exists, makes "V Settings/G/" the primary folder. The test comes before
            // the rest is appended, so the deeper folders need not exist yet.
            CString settings = CString::concat(appFolder, relativePath_.substring(0, uint32_t(slash)));
            settings.append(" Settings");
            if (CSystem::isFolderExisting(settings)) {
                settings.append(relativePath_.substring(slash));
                primaryFolder_ = settings;
            }
        }
    }
    // With a settings folder beside the bundle, the preferences folder becomes the secondary one.
    // Without it the preferences folder is the primary one and there is no secondary.
    if (!primaryFolder_.isEmpty()) {
        if (!prefs.isEmpty())
            secondaryFolder_ = CString::concat(prefs, relativePath_);
        return true;
    }
    if (prefs.isEmpty())
        return false;
    primaryFolder_ = CString::concat(prefs, relativePath_);
    return true;
}

void CAppData::resolveOnce()
{
    if (resolved_)
        return;
    // Set before the attempt, so folders that could not be found are not searched for again by
    // later calls.
    resolved_ = 1;
    if (!initFolders()) {
        creationTried_ = 1;
        writable_ = 0;
    }
}

// Success is remembered, a failure is not: while the folder cannot be made, each call tries again,
// so a later write can succeed once the cause is gone.
bool CAppData::ensureFolder()
{
    if (writable_)
        return true;
    if (primaryFolder_.isEmpty())
        return false;
    creationTried_ = 1;
    writable_ = CSystem::makeFolders(primaryFolder_) ? 1 : 0;
    return writable_ != 0;
}

// Returns a copy made under the mutex. It does not resolve the folders, so the path is empty until
// a read or write has done so.
CString CAppData::getPrimaryFolder()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return primaryFolder_;
}

CString CAppData::getSecondaryFolder()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return secondaryFolder_;
}

CString CAppData::getBundleSideFolder()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bundleSideFolder_;
}

bool CAppData::isWritable()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return writable_ != 0;
}

// ---------------------------------------------------------------- reading

int64_t CAppData::wallClockNs() const
{
    return CFileStamp::wallClockNs();
}

// True means that the files need not be read, not that there is a record: without `reload` an
// entry of another type also answers, with `record` null. With `reload` an unsaved entry still
// answers; otherwise the entry must be of the asked type and its files unchanged.
bool CAppData::cacheAnswersLocked(const CString& name, uint32_t type, bool reload, const CCachedRecord* cached,
                                  const CCachedRecord*& record) const
{
    const CCachedRecord* ofType = cached != nullptr && cached->type == type ? cached : nullptr;
    record = ofType;
    // An unsaved change stays in effect over what the folders still hold.
    if (cached != nullptr && (!reload || cached->unsaved))
        return true;
    // Files as they were at the cached read hold what it gave.
    return ofType != nullptr && sourcesUnchanged(name, *ofType);
}

// The returned pointer leads into the cache, so it may be used just as long as the caller holds
// the mutex; `readData` takes a share of the content before letting go. An invalid name gives null
// without being entered in the name table.
const CAppData::CCachedRecord* CAppData::readLocked(const CString& name, uint32_t type, bool reload)
{
    resolveOnce();
    if (!isValidRecordName(name))
        return nullptr;
    const int64_t id = int64_t(recordIdLocked(name));
    const CCachedRecord* record = nullptr;
    if (cacheAnswersLocked(name, type, reload, cache_.lookup(id), record))
        return record;
    bool changed = false;
    return rereadLocked(id, name, type, changed);
}

void CAppData::readData(const CString& name, CBuffer& out, uint32_t type, bool reload)
{
    CSharedContent content;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (const CCachedRecord* record = readLocked(name, type, reload))
            content = record->content;
    }
    // Copied after the mutex is released: the share keeps the content alive, and a large record
    // does not hold up other callers.
    out = copyOf(content);
}

bool CAppData::readDataUnlessHeld(const CString& name, CBuffer& out, uint32_t type, bool reload, uint64_t& generation)
{
    CSharedContent content;
    const bool held = readSharedUnlessHeld(name, content, type, reload, generation);
    out = copyOf(content);
    return held;
}

// Looks in the cache alone, never at the folders or files. Both outputs are reset first, so false
// always comes with no content and `kNoGeneration`.
bool CAppData::peekShared(const CString& name, uint32_t type, CSharedContent& out, uint64_t& generation)
{
    out.reset();
    generation = kNoGeneration;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!isValidRecordName(name))
        return false;
    const CCachedRecord* cached = cache_.lookup(int64_t(recordIdLocked(name)));
    if (cached == nullptr || cached->type != type)
        return false;
    out = cached->content;
    generation = cached->generation;
    return true;
}

// A missing store and an empty record both give the default text. Content that cannot be decoded
// is logged and gives an empty string instead, so callers must be ready for that as well.
CString CAppData::readString(CAppData* store, const CString& name, const CString& defaultText)
{
    CBuffer content;
    if (store != nullptr)
        store->readData(name, content, kTypeString, false);
    if (content.isEmpty())
        return defaultText;
    CMemoryReader reader(content.data(), content.size());
    CString text;
    if (CError* err = reader.readString(text)) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, name));
        return CString();
    }
    return text;
}

// ---------------------------------------------------------------- writing

CError* CAppData::folderError(const CString& name)
{
    // Null means that the folder is there. Both failures below are of the kind `NoFolder` and
    // differ in the message: no location is known, or the known one could not be created.
    if (ensureFolder())
        return nullptr;
    if (primaryFolder_.isEmpty())
        return CError::classify(CError::add(nullptr, ZEL_HERE, name,
                                            "@zelstr_CAppData_writeData_NoFolder No settings folder found for \"%1\".",
                                            relativePath_),
                                CError::Kind::NoFolder);
    return CError::classify(CError::add(nullptr, ZEL_HERE, name,
                                        "@zelstr_CAppData_writeData_FolderFailed Could not create the settings "
                                        "folder \"%1\".",
                                        primaryFolder_),
                            CError::Kind::NoFolder);
}

// Called with the record's file lock and the store's mutex held. Each step returns on failure
// before `writeWhole` is reached, so `checksum` and the file count as written just when the result
// is null.
CError* CAppData::writeRecordFile(const CString& name, const CBuffer& content, uint32_t type, const CFoundFile& found,
                                  uint32_t& checksum, const CBlockWriter& writeBlock)
{
    if (CError* err = folderError(name))
        return err;
    const CString path = CString::concat(primaryFolder_, name);
    // An unreadable file that is to be replaced is put aside first; if that fails, the write ends
    // here rather than overwriting it.
    if (found.unreadable) {
        if (CError* err = keepAside(name, found))
            return CError::add(err, ZEL_HERE, path);
    }
    CFileWriter::removeDeadTemporaries(path);
    CWriteSeqBuffer block;
    if (CError* err = writeBlock ? writeBlock(content, block) : block.writeCompressedData(content, type))
        return CError::add(err, ZEL_HERE, path);
    CBuffer bytes;
    block.detachData(bytes);
    // Taken over the finished block as it goes into the file, not over the caller's content.
    checksum = uint32_t(::crc32(0, bytes.data(), bytes.size()));
    // The record replaces the old file only when it was written whole.
    if (CError* err = CFileWriter::writeWhole(path, bytes.data(), int32_t(bytes.size())))
        return CError::add(err, ZEL_HERE, path);
    noteReadable(path);
    return nullptr;
}

void CAppData::writeData(const CString& name, const CBuffer& content, const void* sender, uint32_t type)
{
    // Not saved is not lost: the change holds in the process and is
    // announced; the next write of the record tries the file again.
    if (CError* err = writeRecord(name, content, sender, type, FailedWrite::KeepChange))
        CError::logAndRelease(err);
}

// Works in three stages: names, folder and path under the mutex, then the file lock without it,
// then file and cache under both. `failed` decides what an unsaved change means: with `KeepChange`
// it still enters the cache and is announced, otherwise it leaves no trace but the error. An error
// is returned in either case and is the caller's to release.
CError* CAppData::writeRecord(const CString& name, const CBuffer& content, const void* sender, uint32_t type,
                              FailedWrite failed)
{
    if (!isValidRecordName(name))
        return CError::add(nullptr, ZEL_HERE, relativePath_,
                           "@zelstr_CAppData_writeData_InvalidName Invalid record name \"%1\".", name);
    CUpdateRecord update;
    update.sender = sender;
    CString path;
    int32_t timeoutMs = 0;
    CError* err = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        resolveOnce();
        update.key = int64_t(recordIdLocked(name));
        err = folderError(name);
        path = CString::concat(primaryFolder_, name);
        timeoutMs = lockTimeoutMs_;
    }
    // One writer at a time, in every process. The record's lock is taken
    // before the store's mutex, as `updateData` takes them: a write waiting
    // for another writer holds up none of the store's other callers, and
    // a write and an update of one record never wait for each other's lock.
    CRecordLock fileLock;
    // After a folder error there is nothing to lock. That error, like a lock that could not be
    // had, skips the file work below but not the caching under `KeepChange`.
    if (err == nullptr)
        err = fileLock.acquire(path, timeoutMs);
    // The cache's copy is made before the store's mutex is taken.
    CSharedContent written = shareContent(CBuffer(content));
    CError* refused = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        uint32_t checksum = 0;
        if (err == nullptr) {
            CFoundFile found;
            // Looks at the file under both locks, so no other writer that takes the record's lock
            // can change it between this check and the write.
            refused = inspectPrimary(name, type, cache_.lookup(update.key), found);
            if (refused == nullptr)
                err = writeRecordFile(name, content, type, found, checksum);
        }
        // Let go as soon as the file work is done, on failure and refusal too, so another writer
        // does not wait for the cache update or the listeners.
        fileLock.release();
        if (refused == nullptr && (err == nullptr || failed == FailedWrite::KeepChange)) {
            // Hands the new content to the cache and receives the replaced one in the same
            // variable.
            written = cacheWritten(update.key, name, std::move(written), type, checksum);
            CCachedRecord& entry = cache_[update.key];
            // Marks a change that did not reach the file, which makes `cacheAnswersLocked` prefer
            // it to the files even on a reload. A later write that succeeds clears the mark.
            entry.unsaved = err != nullptr ? 1 : 0;
            entry.checked = err != nullptr ? 0 : 1;
        }
    }
    written.reset(); // the content replaced, let go of outside the mutex
    // A file that cannot be read stays as it is, and so does the record: the
    // change is refused, and the user hears of the file once.
    if (refused != nullptr) {
        noteUnreadable(path, CError::Kind::Unreadable, refused);
        return CError::classify(refused, CError::Kind::Unreadable);
    }
    // Runs with neither lock held, so a slow listener blocks no other user of the store. The cache
    // is already updated, so a listener that reads the record gets the new content.
    if (err == nullptr || failed == FailedWrite::KeepChange)
        notify(&update);
    return err;
}

// Encodes the text in the form that `readString` decodes. On failure the error is logged and
// `content` stays as it was.
bool CAppData::stringContent(const CString& name, const CString& text, CBuffer& content)
{
    CWriteSeqBuffer buffer;
    if (CError* err = buffer.writeString(text)) {
        CError::logAndRelease(CError::add(err, ZEL_HERE, name));
        return false;
    }
    buffer.detachData(content);
    return true;
}

// Does nothing without a store or when the text cannot be encoded. A failed save is logged by
// `writeData`, so the caller does not learn of it.
void CAppData::writeString(CAppData* store, const CString& name, const CString& text, const void* sender)
{
    CBuffer content;
    if (store != nullptr && stringContent(name, text, content))
        store->writeData(name, content, sender, kTypeString);
}

} // namespace zel
