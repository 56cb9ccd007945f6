#pragma once
// A persistent numbering of named measuring points, kept in a text file that
// several runs and processes share, so that a name gets the same number
// every time. The file holds one "number;name" line per entry in ascending
// number order; it is read and rewritten under a file lock, held from open
// (with a time-out of 0 or more) to save.

#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CFileReader;

class CProfilerList {
public:
    // The list file; a relative path where there are no drive letters.
    static constexpr const char* kDefaultFileName = "d:/libzel/Obj/profiler.lst";

    explicit CProfilerList(const CString& fileName = kDefaultFileName);
    ~CProfilerList();
    CProfilerList(const CProfilerList&) = delete;
    CProfilerList& operator=(const CProfilerList&) = delete;

    // Reads the list file (created when missing) under its lock, waiting at
    // most `timeout` milliseconds for it (below 0: without limit, and the file
    // is released again after reading; 0: one try).
    CError* open(int32_t timeout);
    // The name's number; a new name gets the next free one.
    int32_t getId(const CString& name);
    // Rewrites the list file and releases its lock.
    CError* save();

    int32_t maxId() const { return maxId_; }
    const CString& fileName() const { return fileName_; }

private:
    void addEntry(const CString& number, const CString& name);

    CString fileName_;
    int32_t maxId_ = -1;
    CFileReader* file_ = nullptr; // held open and locked from open to save
    CTreeMap<int32_t, const CString*> byId_;
    CTreeMap<CString, int32_t> byName_;
};

} // namespace zel
