#pragma once
// zel-fft-probe --selfcheck: every public operation of the FFT library at
// the current level against the plain members, bit for bit, with guard
// bytes around every destination.

#include <cstdint>

namespace zel::probe {

struct CSelfCheckResult {
    int64_t cases = 0;
    int64_t differ = 0;
};

// Prints each differing case (up to a limit) to standard error.
CSelfCheckResult runSelfCheck();

} // namespace zel::probe
