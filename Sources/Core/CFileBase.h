#pragma once
// The common part of the file streams: a POSIX descriptor and the file's name
// (as opened, backslashes turned into slashes; used in every message), with
// positioning, the size, an advisory lock on the whole file, truncation,
// closing and the handover of an open descriptor to another file object.
//
// A writer opened for rewriting writes into a temporary file beside the
// target; close flushes it to the storage device and renames it over the
// target, so an interrupted or failed rewrite leaves the old content in place.
// A flush that fails is a failed write: close removes the temporary file and
// returns the error.

#include "Core/CPosStream.h"
#include "Core/CString.h"

namespace zel {

class CFileBase : public virtual CPosStream {
public:
    CFileBase();
    // Closes; a failure goes to the debug log.
    ~CFileBase() override;
    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;

    CError* getPosition(int64_t& position) override;
    CError* setPosition(int64_t position) override;
    // The position is left where it was.
    CError* getSize(int64_t& size) override;

    // One attempt at the lock on the whole file; `locked` tells whether it was
    // taken. A lock held by another process is no failure. The position is
    // left where it was.
    CError* lock(bool& locked);
    // Tries until the lock is taken, an attempt fails or `timeoutMs` passes
    // (0: one attempt; below 0: no limit), pausing `pauseMs` between attempts
    // (0 or less: yields instead).
    CError* lock(bool& locked, int32_t timeoutMs, int32_t pauseMs);
    // Cuts the file at the current position.
    CError* truncate();
    // Takes over other's open descriptor with its lock and name; other is left
    // closed and this object's position is set to 0. A file this object
    // still holds is closed first.
    CError* inherit(CFileBase& other);
    // Releases the lock and closes the descriptor (a standard stream is only
    // detached). A rewrite replaces the target file now, once it is on the
    // storage device; otherwise the target stays and the error is returned.
    CError* close();

    bool isOpen() const { return descriptor_ >= 0; }
    bool isWritable() const { return writable_; }
    bool isLocked() const { return locked_; }
    const CString& getName() const { return name_; }
    int getDescriptor() const { return descriptor_; }

protected:
    // The start of every open: closes, then stores the name (backslashes
    // turned into slashes) and the writable flag; not locked.
    CError* prepareOpen(const CString& name, bool writable);
    // The stored name as a zero-terminated UTF-8 path.
    CBuffer namePath() const { return name_.toUtf8(); }
    static const char* pathOf(const CBuffer& utf8) { return reinterpret_cast<const char*>(utf8.data()); }

    int descriptor_ = -1;
    CString name_;
    bool writable_ = false;
    bool locked_ = false;
    // Attached to a standard stream: close only detaches it.
    bool standard_ = false;
    // Rewrite through a temporary file: its path (UTF-8) and the path it
    // replaces on close; `replaceFailed_` makes close drop it instead.
    CString tempPath_;
    CString replacePath_;
    bool replaceFailed_ = false;

private:
    CError* finishReplacement(bool keep);
};

} // namespace zel
