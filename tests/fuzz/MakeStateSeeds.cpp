// Writes the seed corpus of the host-state fuzz target into a folder: states
// that our own `getState` writes for the product instance at its defaults,
// with host-exposed parameters moved, and after a program change, each also
// as the preset inside it (the forms of StateFuzzer.cpp), and damaged forms
// of them that the readers once took for good ones.

#include "StateInstance.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

// One seed: the form byte, then the bytes.
bool writeSeed(const std::string& path, uint8_t form, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = !bytes.empty() && std::fputc(form, file) != EOF;
    ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The state and the preset inside it (forms 0 and 1 of StateFuzzer.cpp).
bool writeSeeds(const std::string& path, CAudioWrapper& w)
{
    const bool state = writeSeed(path + "-state", 0, fuzz::stateBytes(w));
    return writeSeed(path + "-preset", 1, fuzz::presetBytes(w)) && state;
}

// Regression cases: a state whose zlib check value is damaged (once read as
// a good state with wrong values), and a preset whose first key holds a byte
// that is no UTF-8 (once read leniently into a different key).
bool writeDamagedSeeds(const std::string& path, CAudioWrapper& w)
{
    std::vector<uint8_t> state = fuzz::stateBytes(w);
    std::vector<uint8_t> preset = fuzz::presetBytes(w);
    if (state.size() < 16 || preset.size() < 16)
        return false;
    state.back() ^= 0x80;
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, preset.data(), 4);
    const size_t firstKeyByte = 4 + size_t(nameLength) + 4 + 4;
    if (firstKeyByte >= preset.size())
        return false;
    preset[firstKeyByte] = 0x80;
    const bool damaged = writeSeed(path + "-damaged-check", 0, state);
    return writeSeed(path + "-stray-byte-in-key", 1, preset) && damaged;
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
    bool ok = writeSeeds(folder + "/defaults", *w);
    for (uint32_t i = 0; i < w->getExtParamCount(); ++i)
        w->getExtParam(i)->setNormalizedValue(0.1 + 0.15 * i);
    ok = writeSeeds(folder + "/moved", *w) && ok;
    if (w->getParamRegistry()->getProgramCount() > 1)
        w->getParamRegistry()->setCurrentProgram(1, nullptr);
    ok = writeSeeds(folder + "/program1", *w) && ok;
    ok = writeDamagedSeeds(folder + "/regression", *w) && ok;
    w.reset();
    CApplication::staticExit();
    return ok ? 0 : 1;
}
