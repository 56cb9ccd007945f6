// The application-data stores' unreadable record files: a damaged one
// found by the write that would replace it is copied beside the record
// first; one that cannot be read at all is never replaced. Both are listed
// for the user.
#include "Core/CAppData.h"
#include "Core/CAppDataHeldNotices.h"

#include "Core/CError.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <zlib.h>

namespace zel {

namespace {

// Copies and unreadable records listed by every store and not yet handed
// out.
std::atomic<int32_t> gKeptAsidePending{0};
std::atomic<int32_t> gUnreadablePending{0};

// Reads of this thread list no unreadable record file (CQuietReads).
thread_local bool tQuietReads = false;
// Open CAppDataHeldNotices scopes of this thread, and the notices listed
// meanwhile and not counted as pending yet.
thread_local int32_t tHeldDepth = 0;
thread_local int32_t tHeldNotices = 0;

// "2026-12-14-230512": the local date and time, as the user's clock shows it.
CString localStamp()
{
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    ::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return CString(text);
}

} // namespace

CAppData::~CAppData()
{
    // Copies and records nobody was told of go with the store.
    gKeptAsidePending -= int32_t(keptAside_.size());
    gUnreadablePending -= int32_t(unreadable_.size());
    dropRefused();
}

CError* CAppData::inspectPrimary(const CString& name, uint32_t type, const CCachedRecord* known, CFoundFile& found)
{
    found = CFoundFile();
    const CString path = CString::concat(primaryFolder_, name);
    CBuffer bytes;
    bool exists = false;
    if (CError* err = readRecordBytes(path, bytes, exists)) {
        // What cannot be read cannot be kept either: nothing replaces it.
        found.exists = true;
        return CError::add(err, ZEL_HERE, path,
                           "@zelstr_CAppData_write_Unreadable The record '%1' cannot be read: it is not replaced.",
                           path);
    }
    // An empty file holds nothing to lose.
    if (!exists || bytes.isEmpty())
        return nullptr;
    found.exists = true;
    const uint32_t checksum = uint32_t(::crc32(0, bytes.data(), bytes.size()));
    if (known != nullptr && known->checked && known->type == type && known->fileChecksum == checksum)
        return nullptr;
    CBuffer content;
    CMemoryReader reader(bytes.data(), bytes.size());
    CError* err = reader.readCompressedData(content, type);
    if (err == nullptr) {
        found.inflated = true;
        found.content = std::move(content);
        found.checksum = checksum;
        return nullptr;
    }
    CError::release(err); // logged by the read that met it
    found.unreadable = true;
    found.bytes = std::move(bytes);
    return nullptr;
}

CError* CAppData::keepAside(const CString& name, const CFoundFile& found)
{
    const CString record = CString::concat(primaryFolder_, name);
    CString base = CString::concat(record, kDamagedInfix);
    base.append(localStamp());
    CString copy = base;
    for (int32_t n = 2; CSystem::isFileExisting(copy); ++n)
        copy = CString::concat(CString::concat(base, "-"), CString::fromInt(n));
    if (CError* err = CFileWriter::writeWhole(copy, found.bytes.data(), int32_t(found.bytes.size())))
        return CError::add(err, ZEL_HERE, record,
                           "@zelstr_CAppData_keepAside_Failed The unreadable record '%1' could not be kept as '%2'.",
                           record, copy);
    CError::logAndRelease(CError::add(nullptr, ZEL_HERE, record,
                                      "@zelstr_CAppData_keepAside_Kept Unreadable record '%1' kept as '%2'.", record,
                                      copy));
    // An update writes without the store's mutex held.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    keptAside_.push_back(CKeptAside{record, copy});
    ++gKeptAsidePending;
    return nullptr;
}

CAppData::CQuietReads::CQuietReads(bool on) : was_(tQuietReads)
{
    tQuietReads = tQuietReads || on;
}

CAppData::CQuietReads::~CQuietReads()
{
    tQuietReads = was_;
}

CAppDataHeldNotices::CAppDataHeldNotices()
{
    ++tHeldDepth;
}

CAppDataHeldNotices::~CAppDataHeldNotices()
{
    if (--tHeldDepth > 0)
        return;
    // A take meanwhile counted them off already: the sum comes right.
    gUnreadablePending += tHeldNotices;
    tHeldNotices = 0;
}

bool CAppDataHeldNotices::holds()
{
    return tHeldDepth > 0;
}

void CAppDataHeldNotices::holdOne()
{
    ++tHeldNotices;
}

void CAppData::noteUnreadable(const CString& path, CError::Kind kind, const CError* cause)
{
    if (tQuietReads)
        return; // nor counted as told: the next read that is no look tells
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto told = toldUnreadable_.find(path);
    if (told != toldUnreadable_.end() && told->second == kind)
        return;
    toldUnreadable_[path] = kind;
    CUnreadable entry;
    entry.record = path;
    entry.kind = kind;
    if (cause != nullptr && cause->lines.count() > 0)
        entry.details = cause->message().trim();
    unreadable_.push_back(std::move(entry));
    if (CAppDataHeldNotices::holds())
        CAppDataHeldNotices::holdOne();
    else
        ++gUnreadablePending;
}

void CAppData::noteToldUnreadable(const CString& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    toldUnreadable_[path] = CError::Kind::Unreadable;
    const auto pending = std::remove_if(unreadable_.begin(), unreadable_.end(),
                                        [&path](const CUnreadable& u) { return u.record == path; });
    gUnreadablePending -= int32_t(unreadable_.end() - pending);
    unreadable_.erase(pending, unreadable_.end());
}

void CAppData::noteReadable(const CString& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    toldUnreadable_.erase(path);
}

std::vector<CAppData::CUnreadable> CAppData::takeUnreadable()
{
    return takeNotices(unreadable_, gUnreadablePending);
}

bool CAppData::hasNotices()
{
    return gKeptAsidePending.load() > 0 || gUnreadablePending.load() > 0;
}

std::vector<CAppData::CKeptAside> CAppData::takeKeptAside()
{
    return takeNotices(keptAside_, gKeptAsidePending);
}

bool CAppData::hasKeptAside()
{
    return gKeptAsidePending.load() > 0;
}

} // namespace zel
