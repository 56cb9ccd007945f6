#pragma once
// Application-data stores: settings that outlive a plug-in instance, kept as
// named records at three levels (global for everything of the vendor, group
// for the vendor's audio plug-ins, local for this product). A record is a
// name, a type of four letters and a byte content; on disk it is one file,
// named after the record, in the store's folder, holding one zlib block
// whose identifier is the type.
//
// Reads search up to three folders, then the built-in default record (the
// store's default prefix followed by the record name, taken from the built-in
// resource directory only); a file that cannot be read is passed over for the
// next source. Every record read or written stays cached for the life of the
// process; a reload passes over the files while none of the record's paths
// changed since a read whose stamps settled (CFileStamp), and keeps the
// content (and its generation) when the file's bytes have the checksum of
// the cached ones; a long record's changed file is inflated only where it
// changed (CZlibTrail). Writes go to the primary folder through a temporary file
// that replaces the old one, under the record's lock between processes
// (CRecordLock), and every listener of the record hears of the change
// (after the store's lock is released, on the writing thread), also when the
// file could not be written: that failure is logged, the new content stays in
// effect in the process, and the next write of the record tries again
// (creating the folder again if it was missing). A store (`storeData`, the
// settings parameters') keeps nothing it could not store instead: the
// record stays as stored, nobody is told, and the refusal is listed for the
// user; the records of one change are stored so, whole or not at all
// (`storeTogether`). A reload that found nothing to read (no file, none of the type, no
// built-in default) reads again only once one of the record's paths changed.
//
// A record file of the primary folder that cannot be read as a record of
// its type (cut short, damaged, of another type, or with content that its
// user's edit finds damaged) is never replaced unseen: before a write replaces it, its
// bytes are copied beside it as "<name>.damaged-<date>-<time>", and the copy
// is listed for the user (`takeKeptAside`). A copy that cannot be made stops
// the write. Each write also removes the temporary files that writers of the
// record left when they died mid-write (CFileWriter).
//
// Only a record file that is not there (ENOENT) is absent. One that is
// there and cannot be opened or read (no permission, a disk error, a folder
// in its place) is never replaced: every write and update of it is refused
// with an error of the kind Unreadable, and the file stays as it is; the
// store's other records are untouched.
// The first read that meets such a file, or a damaged one, and a refused
// write, list it for the user (`takeUnreadable`), once until the file is
// readable or absent again.
//
// Several processes may share the folder. A record holding several items
// (a bank list) is changed with `updateData`: the user's one change is made
// on the record as the folder holds it then, read again under the lock, so
// that no other process's change is lost. `reloadIfChanged` shows a change
// made elsewhere to the process: it tells the record's listeners;
// `mayHaveChanged` is the GUI thread's cheap look whether to ask for it.
//
// Record names are the product's own: a name that is empty, "." or holds
// "/", "\", ".." or a zero character is refused (reads empty, writes nothing).
//
// Any thread may call a store; each store serialises its operations with its
// own recursive mutex. A store is an update notifier whose listener key is
// the record: attach with the record name as key argument.

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CFileStamp.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zel {

class COutputStream;
class CZlibTrail;

class CAppData : public CUpdateNotifier, public CZelMemAllocator {
public:
    // One stream string.
    static constexpr uint32_t kTypeString = blockId("dstr");
    // A payload whose layout its user defines.
    static constexpr uint32_t kTypeData = blockId("adat");
    // A list of preset banks.
    static constexpr uint32_t kTypePresetList = blockId("alst");
    // One preset.
    static constexpr uint32_t kTypePreset = blockId("aprs");
    // The folders a read searches: primary, secondary, beside the bundle.
    static constexpr size_t kSourceFolders = 3;
    // The generation of no content.
    static constexpr uint64_t kNoGeneration = 0;

    // What the listeners of a store receive: the sender of the write and the
    // record identifier as the key.
    using CAppDataUpdate = CUpdateRecord;

    // A record's content as the cache holds it: never changed in place, so
    // that a caller takes it under the store's mutex and copies it after (a
    // library record decodes to megabytes; its copy must not hold the store).
    using CSharedContent = std::shared_ptr<const CBuffer>;
    // Content to share, in the pool as the store that holds it.
    static CSharedContent shareContent(CBuffer&& content)
    {
        return std::allocate_shared<const CBuffer>(CPoolStdAllocator<CBuffer>(), std::move(content));
    }
    // A copy of shared content (empty for none), made after the mutex.
    static CBuffer copyOf(const CSharedContent& content) { return content != nullptr ? *content : CBuffer(); }

    struct CCachedRecord {
        uint32_t type = 0;
        CSharedContent content;
        // Names this content among every content of every store of the
        // process: a new one each time it is written, or read from a file
        // with other content than the cached one.
        uint64_t generation = kNoGeneration;
        // The content has not reached the store's file yet (its write
        // failed); reads keep it, reloads included.
        uint8_t unsaved = 0;
        // The record's paths in the three folders as they were before the
        // read that gave `content`; `stamped` while every one is settled
        // and nothing was written since.
        std::array<CFileStamp, kSourceFolders> sources;
        uint8_t stamped = 0;
        // The checksum (CRC-32) of the file bytes `content` came from or
        // went to, while `checked`.
        uint32_t fileChecksum = 0;
        uint8_t checked = 0;
        // How `content` was inflated from its file, for the next read of a
        // change (null: not read from a file, or short).
        std::shared_ptr<const CZlibTrail> trail;
    };

    // Put between a record's name and the date and time of the copy of its
    // unreadable file.
    static constexpr char kDamagedInfix[] = ".damaged-";
    // A record file that could not be read, copied aside before a write
    // replaced it: the full paths of the record and of the copy.
    struct CKeptAside {
        CString record;
        CString copy;
    };
    // A record file of the primary folder that is there and holds nothing
    // the store can use: it cannot be opened or read (kind Unreadable), or
    // it holds no record of its type (Damaged); `details` is the technical
    // line of what was met.
    struct CUnreadable {
        CString record;
        CError::Kind kind = CError::Kind::Unreadable;
        CString details;
    };

    // One change of a record's content: `content` holds the record as it is
    // now (empty for none) and receives the new content; `changed` says
    // whether there is anything to write. An error stops the update, except
    // one of the kind Damaged for content that is not empty: the content
    // cannot be read, and the edit is run once more on no content.
    using CRecordEdit = std::function<CError*(CBuffer& content, bool& changed)>;
    // As CRecordEdit, for content too long to copy: `current` is the
    // record's content as the cache shares it (null for none; also for the
    // second run on no content), and `content` receives the new content.
    using CRecordChange = std::function<CError*(const CSharedContent& current, CBuffer& content, bool& changed)>;
    // Writes a record's content as its file's one zlib block of the
    // record's type.
    using CBlockWriter = std::function<CError*(const CBuffer& content, COutputStream& out)>;
    // How `updateData` stores a changed record, for a user that keeps what
    // it wrote: `writeBlock` writes the block (none: `writeCompressedData`);
    // `written` hears of the content as the cache shares it from then on,
    // and its generation, once the file holds it and before the listeners
    // hear of it.
    struct CRecordWriter {
        CBlockWriter writeBlock;
        std::function<void(const CSharedContent& content, uint64_t generation)> written;
    };

    ~CAppData() override;

    // --- the process-wide stores, built by the start-up from the product's
    // identity and destroyed by its exit handler (local first). Null before
    // `startup` and after `shutdown`.
    static void startup(const char* vendor, const char* group, const char* product);
    static void shutdown();
    static CAppData* global();
    static CAppData* group();
    static CAppData* local();
    // The store a "storage-type" text names: "local", "group" or "global"
    // (exactly); null for any other text (`known` cleared) and before
    // `startup`.
    static CAppData* forStorageType(const CString& type, bool* known = nullptr);

    // The identifier of a record name: handed out on first sight (the first
    // is 1) and never changed for the life of the process.
    uint64_t getRecordId(const CString& name);
    // The listener key of a record: the identifier of the name that the key
    // argument points to (a `const CString*`).
    int64_t getKey(intptr_t keyArgument) override;
    // Attaches a listener to one record of a store (null: detaches).
    using CUpdateNotifier::addListener;
    static void addListener(CUpdateListener* listener, CAppData* store, const CString& name);

    // The content of a record of the expected type, or an empty output when
    // it exists nowhere, is damaged or has another type. With `reload` the
    // folders are read again even when the record is cached, unless the
    // record's files are as they were at the cached read (see above).
    void readData(const CString& name, CBuffer& out, uint32_t type, bool reload);
    // As `readData`, for a caller that keeps what it read: `generation`
    // names the content it holds. True while the record still has that
    // content (`out` left empty); else false, with `out` and `generation`
    // set to what the record holds now (kNoGeneration for nothing).
    bool readDataUnlessHeld(const CString& name, CBuffer& out, uint32_t type, bool reload, uint64_t& generation);
    // As `readDataUnlessHeld`, handing out the cached content itself (null
    // for none) instead of a copy: a caller that keeps a record's bytes
    // shares them with the cache.
    bool readSharedUnlessHeld(const CString& name, CSharedContent& out, uint32_t type, bool reload,
                              uint64_t& generation);
    // What the cache holds of a record of the type, without reading a file:
    // false when it holds nothing of it (`out` null, `generation`
    // kNoGeneration); else its content, shared, and generation.
    bool peekShared(const CString& name, uint32_t type, CSharedContent& out, uint64_t& generation);
    // How long the record's content is as its files state it, without
    // reading them: the largest size the heads of its files of the type
    // state (0 for none), a few bytes of each file, cheap enough for the GUI
    // thread. A reader that may not read a long record there asks first.
    uint64_t statedContentBytes(const CString& name, uint32_t type);
    // Stores a record: cache, file, listeners (see above); nothing of it
    // when the record's file is there and cannot be read. `sender` reaches
    // the listeners in the update record.
    void writeData(const CString& name, const CBuffer& content, const void* sender, uint32_t type);
    // Stores a record as `writeData` does, unless its file cannot be
    // written or read: then the record stays as stored (its cache and file
    // as they were, nobody told), the refusal is listed for the user
    // (`takeRefused`) and false is returned (`storeTogether` of one record).
    bool storeData(const CString& name, const CBuffer& content, const void* sender, uint32_t type);
    // One record of a change that is stored whole or not at all.
    struct CRecordWrite {
        CAppData* store = nullptr;
        CString name;
        CBuffer content;
        uint32_t type = 0;
        const void* sender = nullptr;
    };
    // A "dstr" record's write; false (logged) when the text cannot be
    // written.
    static bool stringWrite(CAppData* store, const CString& name, const CString& text, const void* sender,
                            CRecordWrite& write);
    // Stores the records of one change (of any stores) whole or not at all:
    // every record's lock is taken and its file looked at before any is
    // written, and a file written before another one failed is put back.
    // Then every record is cached and its listeners hear of it, as
    // `writeData` does. A change that cannot be stored whole leaves each
    // record as stored (cache and file, nobody told) and is listed once for
    // the user (`takeRefused`, on the store of the record that refused it),
    // also when a file cannot be read; false then.
    static bool storeTogether(const std::vector<CRecordWrite>& writes);
    // Changes a record that another process may change too: under the
    // record's lock, reads the record again when its files changed since
    // the cached read, runs `edit` on that content and writes the result
    // (cache, file, listeners). An error (no folder, the lock not taken, the
    // file there and not readable, the edit's, the file not written) leaves
    // the file and the cache as they were and is returned, with nobody told. Content the edit finds
    // damaged is no content to change, and its file is kept aside before
    // the change replaces it.
    CError* updateData(const CString& name, uint32_t type, const void* sender, const CRecordEdit& edit);
    // The same with the content shared and the record written as `writer`
    // says.
    CError* updateData(const CString& name, uint32_t type, const void* sender, const CRecordChange& change,
                       const CRecordWriter& writer);
    // What a reload hands to its caller before the listeners hear of the
    // change: the record's new content as the cache shares it (null for
    // none) and its generation.
    using CReloaded = std::function<void(const CSharedContent& content, uint64_t generation)>;
    // A stat of the record's paths, and a read with a checksum only when
    // they changed or have not settled; the files are read without the
    // store's mutex. When the content changed (another process wrote it),
    // the cache takes it, `beforeTelling` runs, then the listeners hear of
    // it (sender null); true then. A change of this process not yet saved
    // or on its way (an update), or written or read again while this read
    // ran, stays.
    bool reloadIfChanged(const CString& name, uint32_t type, const CReloaded& beforeTelling = {});
    // Cheap enough for every frame of the GUI thread, and never waits: a
    // stat of the record's paths; true when `reloadIfChanged` would read
    // them. False while another caller holds the store (the next call
    // looks).
    bool mayHaveChanged(const CString& name, uint32_t type);
    // How long a write waits for the record's lock (CRecordLock).
    void setLockTimeoutMs(int32_t ms);

    // While one that is on lives on a thread, the record files its reads
    // meet unreadable or damaged are not listed for the user: a look for
    // another process's change that no action of the user asked for. The
    // action that meets such a file tells of it.
    class CQuietReads {
    public:
        explicit CQuietReads(bool on);
        ~CQuietReads();
        CQuietReads(const CQuietReads&) = delete;
        CQuietReads& operator=(const CQuietReads&) = delete;

    private:
        bool was_;
    };

    // The copies of unreadable record files this store made since the last
    // call, oldest first; each is handed out once.
    std::vector<CKeptAside> takeKeptAside();
    // Whether a store of the process holds a copy not yet handed out: cheap
    // enough for every frame.
    static bool hasKeptAside();
    // The record files met unreadable or damaged since the last call, oldest
    // first; each is handed out once (see above).
    std::vector<CUnreadable> takeUnreadable();
    // Whether a store of the process holds a copy or an unreadable record
    // not yet handed out: cheap enough for every frame.
    static bool hasNotices();
    // The changes `storeData` could not store since the last call, oldest
    // first, each handed out once: the record's path and why (the caller's
    // to release).
    struct CRefused {
        CString record;
        CError* error = nullptr;
    };
    std::vector<CRefused> takeRefused();
    // Lists a change refused at the record `path` for the user (the error
    // is the list's to release): also one refused on a worker whose editor
    // view went meanwhile, said by the next window that shows the list.
    void listRefused(const CString& path, CError* error);
    // Whether a store of the process holds a refusal not yet handed out:
    // cheap enough for every frame.
    static bool hasRefused();

    // A "dstr" record as text: the default when the record is absent or
    // empty, the empty text when its string is damaged.
    static CString readString(CAppData* store, const CString& name, const CString& defaultText);
    static void writeString(CAppData* store, const CString& name, const CString& text, const void* sender);
    // `storeData` of a "dstr" record; false for no store or a refused store.
    static bool storeString(CAppData* store, const CString& name, const CString& text, const void* sender);

    // Whether a record name may name a file of the store.
    static bool isValidRecordName(const CString& name);

    // --- state, for diagnostics and tests
    const CString& getRelativePath() const { return relativePath_; }
    const CString& getDefaultPrefix() const { return defaultPrefix_; }
    // The folders as resolved so far (empty before the first read or write).
    CString getPrimaryFolder();
    CString getSecondaryFolder();
    CString getBundleSideFolder();
    bool isWritable();

protected:
    CAppData(const CString& relativePath, const CString& bundleSideName, const char* defaultPrefix);

    // The wall clock the files' stamps are settled against (nanoseconds
    // since the epoch).
    virtual int64_t wallClockNs() const;

    // Computes the three folders from the application folder and the
    // preferences folder; true when there is a primary folder. Called with
    // the store mutex held.
    bool initFolders();

private:
    // Hands out what a list of notices holds, under the store's mutex, and
    // counts it off the process's pending notices.
    template<typename T>
    std::vector<T> takeNotices(std::vector<T>& list, std::atomic<int32_t>& pending)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        std::vector<T> taken;
        taken.swap(list);
        pending -= int32_t(taken.size());
        return taken;
    }
    // A content generation not handed out before.
    static uint64_t newGeneration();
    // The folders once per store; the store mutex is held.
    void resolveOnce();
    // Creates the primary folder when it is not there yet; the store mutex is
    // held. Tried again by every write until it succeeds.
    bool ensureFolder();
    // Nodes of the store's maps made before its mutex is taken: a thread
    // that loses its processor while the pool refills (fresh memory, a
    // page fault) then does so without the mutex.
    using CNameSpare = CTreeMap<CString, uint64_t>::Spare;
    using CCacheSpare = CTreeMap<int64_t, CCachedRecord>::Spare;
    using CNothingSpare = CTreeMap<int64_t, std::array<CFileStamp, kSourceFolders>>::Spare;
    uint64_t recordIdLocked(const CString& name, CNameSpare* spare = nullptr);
    // The cached record a read gives (reading the folders as `readData`
    // says), or null for an empty result; the store mutex is held.
    const CCachedRecord* readLocked(const CString& name, uint32_t type, bool reload);
    // Whether the cache answers a read of the record (`cached` its entry)
    // without reading its files: an unsaved change, any entry unless
    // reloading, or files as they were at the entry's read; `record` is then
    // the answer (null: nothing of the type). The store mutex is held.
    bool cacheAnswersLocked(const CString& name, uint32_t type, bool reload, const CCachedRecord* cached,
                            const CCachedRecord*& record) const;
    // What a read of the sources gave.
    enum class SourceRead : uint8_t {
        Nothing, // no source yields a block of the type
        Same,    // the bytes of `known` (their checksum): not decoded again
        Read,    // `out` holds the content
    };
    // Reads one block of the type from the first source that yields one:
    // the store's folders, then the built-in default; `checksum` is that of
    // the source's bytes.
    SourceRead readFromSources(const CString& name, uint32_t type, const CCachedRecord* known, CBuffer& out,
                               uint32_t& checksum, std::shared_ptr<const CZlibTrail>& trail);
    // A read of the record's sources with the stamps taken before it.
    struct CSourcesRead {
        SourceRead read = SourceRead::Nothing;
        CBuffer content;
        // The content made shareable by `readSources`, before the store's
        // mutex (the cache takes it as it is, without allocating under it).
        CSharedContent shared;
        uint32_t checksum = 0;
        std::shared_ptr<const CZlibTrail> trail;
        std::array<CFileStamp, kSourceFolders> sources;
        bool settled = false;
        // The content the cache let go of for this read's: released with
        // the read, after the store's mutex where the caller's scope allows
        // (a read under `readLocked` still holds it), and its trail.
        CSharedContent replaced;
        std::shared_ptr<const CZlibTrail> replacedTrail;
    };
    // Stamps and reads the sources; needs the folders resolved, not the
    // store mutex.
    void readSources(const CString& name, uint32_t type, const CCachedRecord* known, CSourcesRead& read);
    // The stamps of a read, taken before it reads: a change while it reads
    // shows at the next one.
    void stampForRead(const CString& name, CSourcesRead& read) const;
    // Puts what a read gave (not Nothing) into the cache entry of `id`
    // (`changed` when its content is new); the store mutex is held.
    CCachedRecord& cacheReread(int64_t id, uint32_t type, CSourcesRead& read, bool& changed,
                               CCacheSpare* spare = nullptr);
    // What a read of the record's files outside the store mutex needs of
    // its cached entry (the content, the checksum and the trail to spare
    // work on the same bytes).
    static CCachedRecord knownForRead(const CCachedRecord& cached);
    // Whether the cache entry of `id` moved since a read outside the mutex
    // began at `startGeneration`: written or read again, unsaved, or a
    // change of it on its way to the file. The store mutex is held.
    bool cacheMovedLocked(int64_t id, uint64_t startGeneration) const;
    // Reads the record's sources again into the cache entry of `id`
    // (`changed` when its content is new); the store mutex is held.
    const CCachedRecord* rereadLocked(int64_t id, const CString& name, uint32_t type, bool& changed);
    // Whether a reload must read the record's files (Read), or why not; `id`
    // is set from Unsaved on. The store mutex is held.
    enum class ReloadCheck : uint8_t { Invalid, Unsaved, UnderWay, Unchanged, Read };
    ReloadCheck reloadCheckLocked(const CString& name, uint32_t type, int64_t& id);
    // What a reload compares the record's paths with: the stamps of the
    // cached read of the type, and those of the last look that found
    // nothing. Copied under the store mutex, compared without it.
    struct CReloadStamps {
        std::optional<std::array<CFileStamp, kSourceFolders>> cached;
        std::optional<std::array<CFileStamp, kSourceFolders>> nothing;
    };
    // `reloadCheckLocked` up to the paths' stat: Read with the stamps that
    // may still tell Unchanged. The store mutex is held.
    ReloadCheck reloadLookLocked(const CString& name, uint32_t type, int64_t& id, CReloadStamps& stamps,
                                 CNameSpare* spare = nullptr);
    // Whether the paths are as one of `stamps` holds them (Unchanged).
    bool reloadStampsHold(const CString& name, const CReloadStamps& stamps) const;
    // The error of a write without a writable folder, or null.
    CError* folderError(const CString& name);
    // The record's paths in the store's folders, stamped now.
    std::array<CFileStamp, kSourceFolders> stampSources(const CString& name) const;
    // Whether a reload of a cached record may keep its content: its read
    // was stamped and no path changed since.
    bool sourcesUnchanged(const CString& name, const CCachedRecord& cached) const;
    // Whether the record's paths are as `stamps` holds them now.
    bool stampsUnchanged(const CString& name, const std::array<CFileStamp, kSourceFolders>& stamps) const;
    // The record's file of the primary folder as a write finds it: whether
    // there is one (not empty), and its bytes when they cannot be read as a
    // record of the type.
    struct CFoundFile {
        bool exists = false;
        bool unreadable = false;
        CBuffer bytes;
        // The look inflated the file (bytes the cache's checksum did not
        // vouch for): its content and checksum, what a read of the sources
        // gives, so that an update reads and inflates it once.
        bool inflated = false;
        CBuffer content;
        uint32_t checksum = 0;
    };
    // The bytes of the file at `path`; `found` is false (and no error given)
    // when there is no such file. A file that is there and cannot be opened
    // or read gives an error of the kind Unreadable naming `path`.
    static CError* readRecordBytes(const CString& path, CBuffer& bytes, bool& found);
    // Looks at that file (the caller holds the record's lock, not
    // necessarily the store's mutex); bytes whose checksum `known` (a cache
    // entry or a copy of one) holds are readable without a look inside. A
    // file that cannot be read gives its error: nothing may replace it.
    CError* inspectPrimary(const CString& name, uint32_t type, const CCachedRecord* known, CFoundFile& found);
    // Lists the record file at `path` for the user as `kind` (Unreadable or
    // Damaged), unless it was listed so and has not been readable since;
    // `cause` gives the details. Takes the store's mutex.
    void noteUnreadable(const CString& path, CError::Kind kind, const CError* cause);
    // The record file at `path` was read, or is absent: the next time it
    // cannot be read is told again.
    void noteReadable(const CString& path);
    // Copies unreadable bytes beside the record and lists the copy.
    CError* keepAside(const CString& name, const CFoundFile& found);
    // Writes the record file of the primary folder (the caller holds the
    // record's lock), after keeping `found` aside when it is unreadable and
    // removing dead writers' temporary files; an error names why not.
    CError* writeRecordFile(const CString& name, const CBuffer& content, uint32_t type, const CFoundFile& found,
                            uint32_t& checksum, const CBlockWriter& writeBlock = {});
    // What a write whose file is not written leaves: the change in effect
    // in the process (not saved), or the record as stored.
    enum class FailedWrite : uint8_t { KeepChange, KeepStored };
    // `writeData` and `storeData`: the file's error, or null.
    CError* writeRecord(const CString& name, const CBuffer& content, const void* sender, uint32_t type,
                        FailedWrite failed);
    // A "dstr" record's content; false (logged) when the text cannot be
    // written.
    static bool stringContent(const CString& name, const CString& text, CBuffer& content);
    // Releases the refusals nobody took.
    void dropRefused();
    // The record file at `path` cannot be read, and a refused change says
    // so: it is not listed once more on its own (nor is it while pending).
    void noteToldUnreadable(const CString& path);
    // Puts written content into the cache entry of `id`; returns the content
    // it replaced, to be released once the store's mutex is free.
    CSharedContent cacheWritten(int64_t id, const CString& name, CSharedContent content, uint32_t type,
                                uint32_t checksum);

    // Fields in record order.
    CString relativePath_;
    CString bundleSideName_;
    CString defaultPrefix_;
    CString primaryFolder_;
    CString secondaryFolder_;
    CString bundleSideFolder_;
    uint8_t resolved_ = 0;
    uint8_t creationTried_ = 0;
    uint8_t writable_ = 0;
    std::recursive_mutex mutex_;
    uint64_t idCounter_ = 0;
    int32_t lockTimeoutMs_;
    CTreeMap<CString, uint64_t> names_;
    CTreeMap<int64_t, CCachedRecord> cache_;
    // The records whose last reload found no source to read (no file, or
    // none of the type, and no built-in default): their paths as that
    // settled read stamped them. Until one changes, a reload has nothing
    // new to read; a write or a read with content drops the entry.
    CTreeMap<int64_t, std::array<CFileStamp, kSourceFolders>> foundNothing_;
    std::vector<CKeptAside> keptAside_;
    std::vector<CUnreadable> unreadable_;
    // The record files listed unreadable, by path, with the kind told.
    std::map<CString, CError::Kind> toldUnreadable_;
    std::vector<CRefused> refused_;
};

// Everything of the vendor: "<vendor>/".
class CAppDataGlobal : public CAppData {
public:
    // The group is accepted for symmetry and not used.
    CAppDataGlobal(const char* vendor, const char* group);
};

// The vendor's audio plug-ins: "<vendor>/<group>/".
class CAppDataGroup : public CAppData {
public:
    CAppDataGroup(const char* vendor, const char* group);
};

// This product: "<vendor>/<group>/<product>/", also read from a folder named
// after the product beside the bundle.
class CAppDataLocal : public CAppData {
public:
    CAppDataLocal(const char* vendor, const char* group, const char* product);
};

} // namespace zel
