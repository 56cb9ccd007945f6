/*
 * Counts the process's open descriptors through /proc and waits for that count to mean something,
 * by looking again and again until no child process exists. Each look searches for children first
 * and lists descriptors only when there are none. Nothing is kept between calls.
 */
#include "Descriptors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace zel::x11check {

namespace {

constexpr int kLookMs = 20; // between two looks at the process

// Whether a process whose parent is this one exists (a zombie included).
bool hasChildProcess()
{
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return false;
    const long self = long(::getpid());
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            continue;
        char line[512];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid ...": the name may hold blanks and ')'.
        const char* end = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        // For "42 (a) b) S 7 ..." the text after the last ')' is " S 7 ...", which gives state S
        // and parent 7.
        if (end != nullptr && std::sscanf(end + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

int openDescriptorCount()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    // "." and "..", and the descriptor opendir itself holds, are counted too: with three open the
    // result is 6.
    while (::readdir(dir) != nullptr)
        ++count;
    ::closedir(dir);
    return count;
}

int settledDescriptorCount(int expected, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int last = -1;
    for (;;) {
        // A child turns the look into -1, which also resets `last`, so two child-free looks in a
        // row must agree.
        const int count = hasChildProcess() ? -1 : openDescriptorCount();
        if (count >= 0 && (expected >= 0 ? count == expected : count == last))
            return count;
        last = count;
        if (std::chrono::steady_clock::now() >= until)
            return openDescriptorCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
    }
}

} // namespace zel::x11check
