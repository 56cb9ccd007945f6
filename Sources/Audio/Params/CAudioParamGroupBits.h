#pragma once
// The change word of a parameter binding: one bit per changed group. Group g
// stands for bit g mod 32, a change of every group sets all 32 bits, and
// "the first n groups" are the low n bits, all 32 of them from n = 32 on
// (so no shift ever reaches the width of the word).

#include <cstdint>

namespace zel {

constexpr uint32_t kAllGroupBits = 0xFFFFFFFFu;

// The bit of group g (g mod 32; a negative number wraps the same way).
constexpr uint32_t groupBit(int32_t group)
{
    return 1u << (uint32_t(group) & 31u);
}

// The bits of groups 0 to n - 1: none for n <= 0, all from n = 32 on.
constexpr uint32_t lowGroupBits(int32_t count)
{
    return count <= 0 ? 0u : count >= 32 ? kAllGroupBits : (1u << uint32_t(count)) - 1u;
}

} // namespace zel
