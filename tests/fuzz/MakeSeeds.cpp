// Writes the seed corpus of the fuzz target into a folder: valid inputs of
// every reader, made by our own writers (see BlockFuzzer.cpp for the layout).

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/KRUN.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Bytes = std::vector<uint8_t>;

// The folder must already exist, since fopen creates none. The file is closed even after a failed
// write, and a failing fclose counts as failure because buffered bytes may only reach the disk
// there. An empty body still gives a valid one-byte file.
bool writeSeed(const std::string& dir, const std::string& name, uint8_t reader, const Bytes& body)
{
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fputc(reader, f) != EOF && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    return std::fclose(f) == 0 && ok;
}

// The same n and seed give the same bytes on every run, so the corpus can be reproduced.
Bytes payload(size_t n, uint32_t seed)
{
    Bytes b(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // About two bytes in three repeat one from 5 to 8 places back, which gives the compressors
        // matches to find; the others are values 0 to 7. The i >= 8 test keeps the index from
        // going below zero, so a 3-byte payload has no repeats.
        b[i] = i >= 8 && (x >> 16) % 3 != 0 ? b[i - 8 + (x >> 20) % 4] : uint8_t(x >> 24) % 8;
    }
    return b;
}

// Least significant byte first on any host: 0x80000000 becomes 00 00 00 80.
void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes block(const Bytes& p, bool krun)
{
    CBuffer in(p.data(), uint32_t(p.size()));
    CWriteSeqBuffer out;
    CError* error = krun ? out.writeCompressedDataKRUN(in, blockId("adat")) : out.writeCompressedData(in, blockId("aprs"));
    CError::logAndRelease(error);
    CBuffer bytes;
    out.detachData(bytes);
    return Bytes(bytes.data(), bytes.data() + bytes.size());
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
    for (size_t n : {size_t(0), size_t(3), size_t(40), size_t(700), size_t(5000)}) {
        const Bytes p = payload(n, uint32_t(n) + 1);
        const std::string tag = std::to_string(n);
        if (n > 0) {
            Bytes raw;
            putU32(raw, uint32_t(n));
            Bytes s(static_cast<size_t>(boundKRUN(int64_t(n))));
            // The buffer starts at the bound for n bytes and is then cut to the length the encoder
            // returns.
            s.resize(size_t(encodeKRUN(p.data(), int32_t(n), s.data(), int64_t(s.size()))));
            raw.insert(raw.end(), s.begin(), s.end());
            ok = writeSeed(dir, "krun-" + tag, 0, raw) && ok;
        }
        // writeSeed stands left of && so that one failure does not skip the remaining seeds.
        ok = writeSeed(dir, "zlib-" + tag, 1, block(p, false)) && ok;
        const Bytes k = block(p, true);
        ok = writeSeed(dir, "krunblock-" + tag, 2, k) && ok;
        ok = writeSeed(dir, "krunstatic-" + tag, 3, k) && ok;
    }
    // Memory-reader calls on 100 bytes: read 10, skip 50, partial read of
    // 2^31, seek to 100, read 1 past the end, skip -1.
    Bytes calls{100, 0};
    for (auto [op, count] : {std::pair<uint8_t, uint32_t>{0, 10}, {1, 50}, {2, 0x80000000u}, {3, 100}, {0, 1},
                             {1, 0xFFFFFFFFu}}) {
        // Each call takes five bytes, the operation and then its count.
        calls.push_back(op);
        putU32(calls, count);
    }
    ok = writeSeed(dir, "memory", 4, calls) && ok;
    if (!ok) {
        std::fputs("zel-fuzz-seeds: cannot write the seeds\n", stderr);
        return 1;
    }
    return 0;
}
