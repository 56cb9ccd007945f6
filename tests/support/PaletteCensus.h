#pragma once
// What a palette object holds: the titles of its groups in order, its
// top-level dynamic colours and all of them, derived ones included.

#include "Core/CObject.h"
#include "UI/Colors/CDynamicColor.h"

#include <string>
#include <vector>

namespace zel::test {

struct CPaletteCensus {
    std::vector<std::string> groups; // the "title" of each group opener, in order
    int topLevel = 0;
    int all = 0;
};

inline CPaletteCensus paletteCensus(CObject* palette)
{
    CPaletteCensus census;
    for (CObject* child : palette->getChildren()) {
        if (dynamic_cast<CDynamicColor*>(child) != nullptr)
            ++census.topLevel;
        else if (child->getTag() == CString("core:object") && !child->getAttrString("title").isEmpty())
            census.groups.push_back(child->getAttrString("title").toStdString());
    }
    auto count = [&census](auto& self, CObject* object) -> void {
        for (CObject* child : object->getChildren())
            if (dynamic_cast<CDynamicColor*>(child) != nullptr) {
                ++census.all;
                self(self, child);
            }
    };
    count(count, palette);
    return census;
}

} // namespace zel::test
