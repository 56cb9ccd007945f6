#pragma once
// The image-set tool (ZEL_IMGSET_TOOL) run in the test's home folder.

#include "support/ToolRun.h"

#include <string>

namespace zel::test {

inline ToolRun imgset(const std::string& args)
{
    return runTool(home(), ZEL_IMGSET_TOOL, args);
}

} // namespace zel::test
