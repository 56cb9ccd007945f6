// zel-vst3-check --demo renders scripts/run's demo through the built bundle
// into WAV files of 32-bit float stereo samples. Each must carry the header
// the WAVE format asks for when samples are not PCM, or readers warn.
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace zel::test {
namespace {

// Three seconds of stereo at 48 kHz: 144000 frames of 8 bytes, 1152000 data bytes.
constexpr size_t kDataBytes = 144000 * 8;

// The header bytes, little-endian, from the format's layout.
constexpr unsigned char kFloatWavHeader[] = {
    'R', 'I', 'F', 'F', 0x32, 0x94, 0x11, 0x00, // RIFF size: 50 header bytes after this field + data
    'W', 'A', 'V', 'E',                         //
    'f', 'm', 't', ' ', 18, 0, 0, 0,            // "fmt " of 18 bytes:
    3, 0,                                       //   format 3, IEEE float
    2, 0,                                       //   2 channels
    0x80, 0xbb, 0x00, 0x00,                     //   48000 frames per second
    0x00, 0xdc, 0x05, 0x00,                     //   384000 bytes per second
    8, 0,                                       //   8 bytes per frame
    32, 0,                                      //   32 bits per sample
    0, 0,                                       //   no extension
    'f', 'a', 'c', 't', 4, 0, 0, 0,             // "fact" of 4 bytes:
    0x80, 0x32, 0x02, 0x00,                     //   144000 frames
    'd', 'a', 't', 'a', 0x00, 0x94, 0x11, 0x00, // "data" of 1152000 bytes
};
constexpr size_t kHeaderBytes = sizeof kFloatWavHeader;

TEST(Demo, WritesFloatWavFilesWithTheFullHeader)
{
    const std::string dir = std::string(std::getenv("HOME")) + "/demo";
    std::filesystem::create_directories(dir);
    const ToolRun run = runTool(dir, ZEL_VST3_CHECK_TOOL, "--demo . '" ZEL_BUNDLE_DIR "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string header(reinterpret_cast<const char*>(kFloatWavHeader), kHeaderBytes);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".wav")
            continue;
        names.insert(name);
        const std::string bytes = readFileText(entry.path().string());
        ASSERT_EQ(bytes.size(), kHeaderBytes + kDataBytes) << name;
        EXPECT_EQ(bytes.substr(0, kHeaderBytes), header) << name;
    }
    // The input, the bypass and three programs.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names.count("input.wav"), 1u);
    EXPECT_EQ(names.count("bypass.wav"), 1u);
}

} // namespace
} // namespace zel::test
