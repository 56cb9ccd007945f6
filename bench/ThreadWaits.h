#pragma once
// What the calling thread did during a span besides running: the time it
// waited on the run queue for a processor (a busy machine), the time it
// slept (a lock, a join, a page the kernel made it wait for: off the
// processor and not runnable), its voluntary and involuntary context
// switches and its page faults. Linux: the thread's processor-time clock,
// /proc/thread-self/schedstat (its run-queue delay, counted up to its last
// switch onto a processor, so read while running it is whole) and
// getrusage(RUSAGE_THREAD).

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zel::bench {

// The calling thread's counters at one moment.
struct CThreadMark {
    double wallMs = 0.0;
    double cpuMs = 0.0;      // on a processor
    double runDelayMs = 0.0; // runnable, waiting for a processor
    long voluntary = 0;      // context switches: the thread blocked
    long involuntary = 0;    // context switches: the thread was preempted
    long faults = 0;
};

// Read with a buffer on the stack: a mark allocates nothing.
inline unsigned long long runDelayNs()
{
    char text[96] = {};
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    unsigned long long ranNs = 0, delayNs = 0;
    if (got <= 0 || std::sscanf(text, "%llu %llu", &ranNs, &delayNs) != 2)
        return 0;
    return delayNs;
}

inline CThreadMark markThread()
{
    // The run-queue delay is read before and after the clocks, and again
    // while they differ: a preemption between the reads would put its wait
    // in the wall time and not in the delay, and a span ending at such a
    // mark would count it as sleep.
    CThreadMark m;
    unsigned long long delayNs = runDelayNs();
    for (int tries = 0;; ++tries) {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        timespec wall{}, cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        clock_gettime(CLOCK_MONOTONIC, &wall);
        const unsigned long long after = runDelayNs();
        m.wallMs = double(wall.tv_sec) * 1e3 + double(wall.tv_nsec) * 1e-6;
        m.cpuMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) * 1e-6;
        m.runDelayMs = double(delayNs) * 1e-6;
        m.voluntary = usage.ru_nvcsw;
        m.involuntary = usage.ru_nivcsw;
        m.faults = usage.ru_minflt + usage.ru_majflt;
        if (after == delayNs || tries == 8)
            return m;
        delayNs = after;
    }
}

// The span between two marks of the same thread.
struct CThreadSpan {
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double runDelayMs = 0.0;
    // Off the processor and not waiting for one: the rest of the wall time.
    double sleepMs = 0.0;
    long voluntary = 0;
    long involuntary = 0;
    long faults = 0;
};

inline CThreadSpan threadSpan(const CThreadMark& a, const CThreadMark& b)
{
    CThreadSpan s;
    s.wallMs = b.wallMs - a.wallMs;
    s.cpuMs = b.cpuMs - a.cpuMs;
    s.runDelayMs = b.runDelayMs - a.runDelayMs;
    const double rest = s.wallMs - s.cpuMs - s.runDelayMs;
    // The marks' own reads lie between the three clocks: a few
    // microseconds either way.
    s.sleepMs = rest > 0.0 ? rest : 0.0;
    s.voluntary = b.voluntary - a.voluntary;
    s.involuntary = b.involuntary - a.involuntary;
    s.faults = b.faults - a.faults;
    return s;
}

} // namespace zel::bench
