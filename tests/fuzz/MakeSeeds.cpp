// Writes the seed corpus of the fuzz target into a folder: valid inputs of
// every reader, made by our own writers (see BlockFuzzer.cpp for the layout).

#include "Core/KRUN.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool writeSeed(const std::string& dir, const std::string& name, uint8_t reader, const Bytes& body)
{
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fputc(reader, f) != EOF && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && ok;
}

Bytes payload(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = i >= 8 && (x >> 16) % 3 != 0 ? b[i - 8 + (x >> 20) % 4] : uint8_t(x >> 24) % 8;
    }
    return b;
}

Bytes krunStream(const Bytes& in)
{
    Bytes out(size_t(zel::boundKRUN(int64_t(in.size()))));
    out.resize(size_t(zel::encodeKRUN(in.data(), int32_t(in.size()), out.data(), int64_t(out.size()))));
    return out;
}

void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zel-fuzz-seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    int i = 0;
    for (size_t n : {3u, 40u, 700u}) {
        const Bytes p = payload(n, uint32_t(n));
        Bytes raw;
        putU32(raw, uint32_t(n));
        const Bytes s = krunStream(p);
        raw.insert(raw.end(), s.begin(), s.end());
        ok = writeSeed(dir, "krun" + std::to_string(i++), 0, raw) && ok;
    }
    if (!ok) {
        std::fputs("zel-fuzz-seeds: cannot write the seeds\n", stderr);
        return 1;
    }
    return 0;
}
