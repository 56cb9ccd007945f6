#pragma once
// Forced failures of the file system's calls, for the programs that link
// support/sys/FailingSystemCalls.cpp (it defines open, write and fsync in
// front of the C library's, which get every call it does not fail): while a
// CFailingSystemCall lives, the calling thread's calls of its kind on a path
// that contains `pathPart` fail with `errnoValue`, as on a full disk, a
// read-only file system or a device that cannot store what it was given.
// Other threads, and every call while none lives, are untouched.

#include <cstdint>
#include <string>

namespace zel::test {

class CFailingSystemCall {
public:
    enum class Call : uint8_t { Open, Write, Fsync };

    CFailingSystemCall(Call call, int errnoValue, std::string pathPart = std::string());
    ~CFailingSystemCall();
    CFailingSystemCall(const CFailingSystemCall&) = delete;
    CFailingSystemCall& operator=(const CFailingSystemCall&) = delete;

    // How many calls failed.
    int failures() const;
};

} // namespace zel::test
