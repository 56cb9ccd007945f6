#pragma once
// Builds a message from pieces. GCC 12 misreports `"literal" + std::string`
// as an overlapping copy in optimised builds; appending the pieces one by one
// says the same without the false warning.

#include <string>
#include <string_view>

namespace zel {

template<class... Pieces> std::string joinText(const Pieces&... pieces)
{
    std::string s;
    (s.append(std::string_view(pieces)), ...);
    return s;
}

} // namespace zel
