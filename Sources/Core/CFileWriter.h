#pragma once
// Output stream into a file. Rewriting goes through a temporary file beside
// the target that replaces it on close (see CFileBase); a failed write, flush
// or abandon leaves the old file as it was, and so does a rewrite for which no
// temporary file can be made: its open fails (never a rewrite in place).

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosOutputStream.h"

namespace zel {

class CFileWriter : public CCheckedObject, public CPosOutputStream, public CFileBase {
public:
    CFileWriter() = default;

    // Closes, then opens the named file for writing: appending to it, or
    // rewriting it from empty; created when missing (permissions 0644 before
    // the umask). Only with `standardNames` do "*" and "*e" stand for the
    // standard output and standard error; otherwise every name is a file name.
    CError* open(const CString& name, bool append, bool standardNames = false);
    // Closes without replacing the old file when rewriting (what was written
    // is dropped); otherwise the same as close.
    CError* abandon();
    // Rewrites the named file with `size` bytes: it is replaced only when
    // they were all written.
    static CError* writeWhole(const CString& name, const void* data, int32_t size);

    CError* write(const void* data, int32_t count) override;
    // Asks the system to move the file's data to the storage device.
    CError* flush();

    // A rewrite's temporary file is "<target>.tmp-<pid>-<n>" (the writer's
    // process id, a counter).
    static constexpr char kTemporaryInfix[] = ".tmp-";
    // Removes the temporary files of `target` that writers left when they
    // died mid-write: only those whose process is gone. The caller keeps
    // other writers of the target out (a record's lock). How many went.
    static int32_t removeDeadTemporaries(const CString& target);

private:
    static CString temporaryPrefix(const CString& target);
    // Opens a new temporary file beside `target` for a rewrite; -1 with errno
    // set when none can be made.
    int openReplacement(const CString& target);
};

} // namespace zel
