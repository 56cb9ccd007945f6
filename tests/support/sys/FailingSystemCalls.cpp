// The definitions below replace the C library's: none of its inline wrappers.
#undef _FORTIFY_SOURCE

#include "support/sys/FailingSystemCalls.h"

#include <cstdio>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace {

using Call = zel::test::CFailingSystemCall::Call;

struct Armed {
    bool on = false;
    Call call = Call::Open;
    int errnoValue = 0;
    std::string pathPart;
    zel::test::CFailingSystemCall::Match match = zel::test::CFailingSystemCall::Match::Contains;
    int failures = 0;
    std::function<void()> onCall;
};
// Each thread has a single slot: a second CFailingSystemCall on the same thread overwrites the
// first one's settings, and the end of either disarms both.
thread_local Armed tArmed;

template<typename Function>
Function next(const char* symbol)
{
    // RTLD_NEXT skips the definitions in this program and finds the C library's; a call by plain
    // name would land in the replacement again.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// The path of an open descriptor, as /proc shows it.
std::string pathOf(int fd)
{
    char link[64];
    char target[PATH_MAX];
    // The link shows the file's present name, so after a rename it differs from the path that was
    // opened.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    using Readlink = ssize_t (*)(const char*, char*, size_t);
    static const Readlink plain = next<Readlink>("readlink");
    const ssize_t n = plain(link, target, sizeof target - 1);
    // readlink adds no terminating zero, so its result gives the length. A failure gives an empty
    // path, which only an empty pathPart matches.
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Whether this call fails (errno set then).
bool failsNow(Call call, const std::string& path)
{
    Armed& a = tArmed;
    if (!a.on || a.call != call)
        return false;
    // The size test comes first so that the subtraction cannot wrap. With ".tmp" and "/a/b.tmp"
    // the comparison starts at 8 - 4 = 4 and matches. An empty pathPart matches every path in both
    // modes.
    if (a.match == zel::test::CFailingSystemCall::Match::EndsWith
                ? path.size() < a.pathPart.size() ||
                          path.compare(path.size() - a.pathPart.size(), std::string::npos, a.pathPart) != 0
                : path.find(a.pathPart) == std::string::npos)
        return false;
    // Counted before onCall runs, so the function already sees this call in the count. If it makes
    // the armed call on a matching path itself, it comes back here.
    ++a.failures;
    if (a.onCall)
        a.onCall();
    if (a.errnoValue == zel::test::CFailingSystemCall::kCountOnly)
        return false;
    // Set last, because onCall may have changed errno.
    errno = a.errnoValue;
    return true;
}

bool armedFor(Call call)
{
    // A cheap test made ahead of failsNow, so that calls of other kinds build no path string.
    return tArmed.on && tArmed.call == call;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    using Open = int (*)(const char*, int, ...);
    static const Open plain = next<Open>("open");
    mode_t mode = 0;
    // The mode argument exists only for these flags. O_TMPFILE shares bits with O_DIRECTORY, so
    // the whole mask is compared; a plain O_DIRECTORY open passes no mode.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (armedFor(Call::Open) && failsNow(Call::Open, path))
        return -1;
    return plain(path, flags, mode);
}

extern "C" ssize_t read(int fd, void* data, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read plain = next<Read>("read");
    if (armedFor(Call::Read) && failsNow(Call::Read, pathOf(fd)))
        return -1;
    return plain(fd, data, count);
}

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write plain = next<Write>("write");
    if (armedFor(Call::Write) && failsNow(Call::Write, pathOf(fd)))
        return -1;
    return plain(fd, data, count);
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync plain = next<Fsync>("fsync");
    if (armedFor(Call::Fsync) && failsNow(Call::Fsync, pathOf(fd)))
        return -1;
    return plain(fd);
}

extern "C" int stat(const char* path, struct stat* st)
{
    using Stat = int (*)(const char*, struct stat*);
    static const Stat plain = next<Stat>("stat");
    if (armedFor(Call::Stat) && failsNow(Call::Stat, path))
        return -1;
    return plain(path, st);
}

namespace zel::test {

CFailingSystemCall::CFailingSystemCall(Call call, int errnoValue, std::string pathPart, Match match)
{
    // Starts with a zero count and no function, so whenCalled has to come after construction.
    tArmed = Armed{true, call, errnoValue, std::move(pathPart), match, 0, {}};
}

void CFailingSystemCall::whenCalled(std::function<void()> onCall)
{
    tArmed.onCall = std::move(onCall);
}

CFailingSystemCall::~CFailingSystemCall()
{
    tArmed.on = false;
    tArmed.onCall = nullptr;
}

int CFailingSystemCall::failures() const
{
    // Reads the calling thread's slot, so ask on the thread that made the object.
    return tArmed.failures;
}

} // namespace zel::test
