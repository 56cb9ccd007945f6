#pragma once
// The preset libraries of the library benchmarks: banks (name, preset
// count) of the fixture's presets (tests/support/SharedBankFixture.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::bench {

using CLibrary = std::vector<std::pair<std::string, int32_t>>;

// Two banks of 3,000 presets.
inline const CLibrary& bigLibrary()
{
    static const CLibrary banks{{"Bank A", 3000}, {"Bank B", 3000}};
    return banks;
}

// Eight banks of 3,750 presets: 30,000.
inline const CLibrary& hugeLibrary()
{
    static const CLibrary banks = [] {
        CLibrary b;
        for (char c = 'A'; c < 'A' + 8; ++c)
            b.emplace_back(std::string("Bank ") + c, 3750);
        return b;
    }();
    return banks;
}

// Four banks of 8 presets: the plain reference.
inline const CLibrary& smallLibrary()
{
    static const CLibrary banks{{"Bank A", 8}, {"Bank B", 8}, {"Bank C", 8}, {"Bank D", 8}};
    return banks;
}

} // namespace zel::bench
