#pragma once
// Processes that keep the machine's processors busy while the object lives:
// each spins on arithmetic alone, on the processors the test may use (a
// child keeps its parent's affinity).

#include "Platform/CPlatform.h"

#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zel::test {

class CBusyMachine {
public:
    // The machine's processors, as a test sees them: those it may run on.
    static int cores() { return int(CPlatform::usableProcessorCount()); }

    explicit CBusyMachine(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only arithmetic here: the parent has threads.
                volatile uint64_t x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                spinners_.push_back(pid);
        }
    }
    ~CBusyMachine()
    {
        for (const pid_t pid : spinners_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    CBusyMachine(const CBusyMachine&) = delete;
    CBusyMachine& operator=(const CBusyMachine&) = delete;

private:
    std::vector<pid_t> spinners_;
};

} // namespace zel::test
