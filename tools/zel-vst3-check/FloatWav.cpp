/*
 * Builds a complete WAV file in memory and writes it out in one call. The channel count, the
 * channel lengths and every size are checked first, in 64-bit arithmetic, so that the narrower
 * header fields cannot wrap. The samples follow interleaved, as their raw bit patterns in
 * little-endian order.
 */
#include "FloatWav.h"

#include <bit>
#include <cstdio>
#include <limits>

namespace zel::vst3host {

namespace {

constexpr uint16_t kIeeeFloatFormat = 3;
constexpr uint32_t kFmtChunkBytes = 18; // the 16 PCM bytes and the extension size
constexpr uint32_t kFactChunkBytes = 4;
constexpr uint32_t kBytesPerSample = 4;
constexpr uint16_t kBitsPerSample = 32;
// "WAVE", the "fmt " and "fact" chunks and the "data" chunk's own header.
constexpr uint64_t kHeaderBytesInRiff = 4 + (8 + kFmtChunkBytes) + (8 + kFactChunkBytes) + 8;

void put16(std::string& out, uint64_t v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

// Low half first, so 0x01020304 goes out as 04 03 02 01 whatever the host's byte order.
void put32(std::string& out, uint64_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

bool writeFloatWav(const std::string& path, const CPlanarAudio& audio, uint32_t sampleRate)
{
    const uint64_t channels = audio.size();
    // The bytes of one frame go into a 16-bit field: 65535 / 4 allows 16383 channels, 65532 bytes.
    if (channels == 0 || channels > std::numeric_limits<uint16_t>::max() / kBytesPerSample)
        return false;
    const uint64_t frames = audio[0].size();
    for (const std::vector<float>& channel : audio)
        if (channel.size() != frames)
            return false;
    const uint64_t frameBytes = channels * kBytesPerSample;
    const uint64_t dataBytes = frames * frameBytes;
    const uint64_t byteRate = sampleRate * frameBytes;
    constexpr uint64_t kRiffLimit = std::numeric_limits<uint32_t>::max();
    if (kHeaderBytesInRiff + dataBytes > kRiffLimit || byteRate > kRiffLimit)
        return false;

    std::string bytes = "RIFF";
    bytes.reserve(size_t(8 + kHeaderBytesInRiff + dataBytes));
    // The RIFF size leaves out its own 8-byte head: 10 stereo frames give 50 + 80 = 130.
    put32(bytes, kHeaderBytesInRiff + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, kFmtChunkBytes);
    put16(bytes, kIeeeFloatFormat);
    put16(bytes, channels);
    put32(bytes, sampleRate);
    put32(bytes, byteRate);
    put16(bytes, frameBytes);
    put16(bytes, kBitsPerSample);
    put16(bytes, 0); // no extension
    bytes += "fact";
    put32(bytes, kFactChunkBytes);
    put32(bytes, frames);
    bytes += "data";
    put32(bytes, dataBytes);
    for (uint64_t i = 0; i < frames; ++i)
        for (const std::vector<float>& channel : audio)
            put32(bytes, std::bit_cast<uint32_t>(channel[size_t(i)]));

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failing close counts too, since buffered
    // bytes may only reach the file then.
    return (std::fclose(f) == 0) && written;
}

} // namespace zel::vst3host
