#pragma once
// The median of a benchmark's figures (0 for none).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zel::bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace zel::bench
