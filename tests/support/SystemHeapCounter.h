#pragma once
// Counts the calls that reach the system heap (malloc, calloc, realloc and
// everything built on them, operator new included) on the threads that ask
// for it, so that a test can show that a stretch of code allocates only from
// the pooled allocator. Other threads, and the counting thread outside its
// stretch, pass through untouched.
//
//   SystemHeapCounter::begin();          // on the measured thread
//   ... the code under test ...
//   int64_t calls = SystemHeapCounter::end();

#include <cstdint>

namespace zel::test {

class SystemHeapCounter {
public:
    // Starts counting on the calling thread (from zero).
    static void begin();
    // Stops counting on the calling thread; the calls seen since `begin`.
    static int64_t end();
    // The bytes those calls asked for (each realloc its new size), on the
    // calling thread since `begin`.
    static int64_t bytes();
    // Whether this build can count (it can in every build of the suite).
    static bool isAvailable();
};

} // namespace zel::test
