#pragma once
// 32-bit float WAV files with the header the WAVE format asks for when the
// samples are not PCM: an 18-byte "fmt " chunk (format 3, IEEE float, with an
// empty extension) and a "fact" chunk holding the frame count. Readers warn
// about (or refuse) a float file with the 16-byte PCM form of "fmt ".

#include <cstdint>
#include <string>
#include <vector>

namespace zel::vst3host {

// Audio by channel: [channel][frame], every channel of the same length.
using CPlanarAudio = std::vector<std::vector<float>>;

// Writes `audio` interleaved at `sampleRate` frames per second. False when the
// channels differ in length, there are none, the file would exceed what RIFF
// sizes can count, or the file cannot be written.
bool writeFloatWav(const std::string& path, const CPlanarAudio& audio, uint32_t sampleRate);

} // namespace zel::vst3host
