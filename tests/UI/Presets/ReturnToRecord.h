#pragma once
// How long a user's change takes from its Return to the record that the
// other processes read, as a figure (never a check: it depends on the
// machine), and the watch that tells.
//
// CRecordNamesWatch: a bank-list record's file as another process sees it: the watch notes
// when each version of the file came to its path (a writer replaces the
// file whole), and the bank names each version holds, so that the first
// moment a name was in the record that the other processes read is known.
// One thread looks at the path every kLookEveryMs and holds each new
// version open; another decodes them in turn, so that a long decode never
// delays the moment a later version is seen. A moment noted is at most a
// look (and the watch's own wake-up on a busy machine) late, never early.

#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zel::test {

class CRecordNamesWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLookEveryMs = 2;

    explicit CRecordNamesWatch(std::string path) : path_(std::move(path))
    {
        decoder_ = std::thread([this] { decodeVersions(); });
        looker_ = std::thread([this] { lookAtPath(); });
    }
    ~CRecordNamesWatch() { stop(); }
    CRecordNamesWatch(const CRecordNamesWatch&) = delete;
    CRecordNamesWatch& operator=(const CRecordNamesWatch&) = delete;

    // Stops looking, once every version seen is decoded.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        if (looker_.joinable())
            looker_.join();
        wake_.notify_all();
        if (decoder_.joinable())
            decoder_.join();
    }

    // After `stop`: when each bank name was first in the file.
    const std::map<std::string, Clock::time_point>& firstSeen() const { return firstSeen_; }
    // After `stop`: versions seen, and those that did not decode (with why).
    int versions() const { return versions_; }
    const std::string& undecoded() const { return undecoded_; }

private:
    struct CVersion {
        int descriptor = -1;
        Clock::time_point seen;
    };
    struct CIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        int64_t modifiedNs = 0;
        off_t size = -1;
        bool operator==(const CIdentity&) const = default;
    };

    static CIdentity identityOf(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_size};
    }

    void lookAtPath()
    {
        CIdentity last;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    return;
            }
            struct stat st {};
            if (::stat(path_.c_str(), &st) == 0 && !(identityOf(st) == last)) {
                const Clock::time_point looked = Clock::now();
                CVersion version{::open(path_.c_str(), O_RDONLY | O_CLOEXEC), looked};
                struct stat opened {};
                if (version.descriptor >= 0 && ::fstat(version.descriptor, &opened) == 0) {
                    // Replaced again between the look and the opening: this
                    // one is known to be there only from now.
                    if (!(identityOf(opened) == identityOf(st)))
                        version.seen = Clock::now();
                    last = identityOf(opened);
                    std::lock_guard<std::mutex> lock(mutex_);
                    waiting_.push_back(version);
                    wake_.notify_all();
                } else if (version.descriptor >= 0) {
                    ::close(version.descriptor);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
        }
    }

    void decodeVersions()
    {
        for (;;) {
            CVersion version;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty())
                    return;
                version = waiting_.front();
                waiting_.pop_front();
            }
            ++versions_;
            decode(version);
            ::close(version.descriptor);
        }
    }

    void decode(const CVersion& version)
    {
        struct stat st {};
        if (::fstat(version.descriptor, &st) != 0 || st.st_size <= 0 || st.st_size > (off_t(1) << 31)) {
            undecoded_ += " (no size)";
            return;
        }
        CBuffer bytes(uint32_t(st.st_size));
        for (uint32_t got = 0; got < bytes.size();) {
            const ssize_t n = ::pread(version.descriptor, bytes.data() + got, bytes.size() - got, off_t(got));
            if (n <= 0) {
                undecoded_ += " (cut short)";
                return;
            }
            got += uint32_t(n);
        }
        CMemoryReader block(bytes.data(), bytes.size());
        CBuffer content;
        CAudioPresetBankList banks;
        CError* err = block.readCompressedData(content, CAppData::kTypePresetList);
        if (err == nullptr) {
            CMemoryReader in(content.data(), content.size());
            err = banks.read(in);
        }
        if (err != nullptr) {
            undecoded_ += " (" + takeMessage(err) + ")";
            return;
        }
        for (int32_t b = 0; b < banks.count(); ++b)
            firstSeen_.emplace(banks.bank(b)->name.toStdString(), version.seen);
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<CVersion> waiting_;
    // The decoder's own.
    std::map<std::string, Clock::time_point> firstSeen_;
    int versions_ = 0;
    std::string undecoded_;
    std::thread decoder_;
    std::thread looker_;
};

// Return-to-record of each typed name of a run of the users.
struct ReturnToRecord {
    std::vector<double> seconds;
    // The name that took longest, and how long.
    std::string slowest;
    double slowestSeconds = -1.0;
    // Typed names never seen in the record's file.
    int unseen = 0;

    void note(CRecordNamesWatch::Clock::time_point returned, const std::map<std::string, CRecordNamesWatch::Clock::time_point>& seen,
              const std::string& name)
    {
        const auto it = seen.find(name);
        if (it == seen.end())
            ++unseen;
        else
            seconds.push_back(std::chrono::duration<double>(it->second - returned).count());
        if (it != seen.end() && seconds.back() > slowestSeconds) {
            slowestSeconds = seconds.back();
            slowest = name;
        }
    }

    // "<what>: Return to record over <n> changes: min, median, max".
    std::string figure(const std::string& what) const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        char text[256];
        if (sorted.empty())
            std::snprintf(text, sizeof text, "no change reached the record");
        else
            std::snprintf(text, sizeof text, "%zu changes, min %.3f s, median %.3f s, max %.3f s (\"%s\")",
                          sorted.size(), sorted.front(), median(sorted), sorted.back(), slowest.c_str());
        return what + ": Return to record " + text + (unseen > 0 ? " (" + std::to_string(unseen) + " never seen)" : "");
    }

private:
    static double median(const std::vector<double>& sorted)
    {
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
};

} // namespace zel::test
