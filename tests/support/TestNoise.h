#pragma once
// Test signals: white noise, uniform in [-1, 1), the same for the same seed.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zel::test {

inline std::vector<double> uniformNoise(size_t n, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = value(random);
    return v;
}

} // namespace zel::test
