// Writes the seed corpus of the host-state fuzz target into a folder: states
// that our own `getState` writes for the product instance at its defaults,
// with host-exposed parameters moved, and after a program change.

#include "StateInstance.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

bool writeSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || bytes.empty())
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zel-fuzz-state-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::unique_ptr<fuzz::CQuietHost> w = fuzz::startInstance();
    if (w == nullptr)
        return 1;
    bool ok = writeSeed(folder + "/defaults", fuzz::stateBytes(*w));
    for (uint32_t i = 0; i < w->getExtParamCount(); ++i)
        w->getExtParam(i)->setNormalizedValue(0.1 + 0.15 * i);
    ok = writeSeed(folder + "/moved", fuzz::stateBytes(*w)) && ok;
    if (w->getParamRegistry()->getProgramCount() > 1)
        w->getParamRegistry()->setCurrentProgram(1, nullptr);
    ok = writeSeed(folder + "/program1", fuzz::stateBytes(*w)) && ok;
    w.reset();
    CApplication::staticExit();
    return ok ? 0 : 1;
}
