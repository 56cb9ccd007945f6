#pragma once
// Forced failures of the file system's calls, for the programs that link
// support/sys/FailingSystemCalls.cpp (it defines open, read, write, fsync and stat
// in front of the C library's, which get every call it does not fail): while
// a CFailingSystemCall lives, the calling thread's calls of its kind on a
// path that contains `pathPart` (or ends with it) fail with `errnoValue`, as
// on a full disk, a read-only file system, a file without permission or a
// device that cannot give or store what it was asked. Other threads, and
// every call while none lives, are untouched. With kCountOnly as the errno
// value the calls are only counted: they go on as ever. `whenCalled` runs a
// function at each such call before it goes on (or fails): a test holds
// the call there.

#include <cstdint>
#include <functional>
#include <string>

namespace zel::test {

class CFailingSystemCall {
public:
    enum class Call : uint8_t { Open, Read, Write, Fsync, Stat };
    enum class Match : uint8_t { Contains, EndsWith };
    static constexpr int kCountOnly = 0;

    CFailingSystemCall(Call call, int errnoValue, std::string pathPart = std::string(),
                       Match match = Match::Contains);
    ~CFailingSystemCall();
    CFailingSystemCall(const CFailingSystemCall&) = delete;
    CFailingSystemCall& operator=(const CFailingSystemCall&) = delete;

    // How many calls failed (or were counted).
    int failures() const;
    void whenCalled(std::function<void()> onCall);
};

} // namespace zel::test
