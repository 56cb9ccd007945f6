// The built-in demo of scripts/run: three seconds of generated pink noise
// with a plucked tone, rendered through three factory programs and through
// bypass into 32-bit float WAV files, and per program its latency and the
// level change it makes to sines at 126, 700 and 4900 Hz.
#include "Checks.h"
#include "FloatWav.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace zel::vst3host {

namespace {

// Renders one seeded signal through a new plug-in instance per program, so that settings of one
// program cannot carry over to the next. For each instance the program is chosen first, then
// processing is set up and started, the signal is rendered to a file, and sine probes measure the
// level. The first instance is used once more with bypass on. Rendering and probing share the same
// block loop, and the first failed write or creation ends the demo with 1.
constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr int32 kDemoFrames = int32(3 * kRate);
constexpr int32 kDemoPrograms[] = {0, 3, 6};
constexpr double kProbeFrequencies[] = {126.0, 700.0, 4900.0};
constexpr double kPi = 3.14159265358979323846;

using CStereo = CPlanarAudio;

// Pink noise (a sum of one-pole filtered white noise) at about -20 dBFS and
// a plucked string (Karplus-Strong, 196 Hz) from 0.5 s on.
CStereo makeDemoSignal()
{
    CStereo out(2, std::vector<float>(size_t(kDemoFrames)));
    // The fixed seed gives the same noise on every run, so files from two builds can be compared.
    std::mt19937 random(330);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0;
    // 48000 / 196 is about 244.9 and is cut to 244 samples, which puts the tone slightly above 196
    // Hz.
    const int32 period = int32(kRate / 196.0);
    std::vector<double> string(static_cast<size_t>(period));
    // The pluck is a loop filled with noise at half amplitude; the averaging below turns it into a
    // pitched, fading tone.
    for (double& s : string)
        s = white(random) * 0.5;
    size_t pos = 0;
    for (int32 i = 0; i < kDemoFrames; ++i) {
        const double w = white(random);
        // Three one-pole filters with different decay times add up to a spectrum falling roughly
        // as pink noise does. The slowest one, with 0.99765, supplies the lowest frequencies.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        const double pink = (b0 + b1 + b2 + w * 0.1848) * 0.05;
        double tone = 0.0;
        if (i >= int32(kRate / 2)) {
            const size_t next = (pos + 1) % string.size();
            tone = string[pos];
            // Averaging neighbours damps high frequencies first, and 0.996 makes the whole loop
            // fade. The old value is taken as output before it is overwritten.
            string[pos] = 0.996 * 0.5 * (string[pos] + string[next]);
            pos = next;
        }
        out[0][size_t(i)] = float(pink + tone);
        // The noise is slightly weaker on the right, so the two channels are not identical.
        out[1][size_t(i)] = float(pink * 0.9 + tone);
    }
    return out;
}

bool writeWav(const std::string& path, const CStereo& audio)
{
    if (writeFloatWav(path, audio, uint32_t(kRate)))
        return true;
    std::fprintf(stderr, "zel-vst3-check: cannot write %s\n", path.c_str());
    return false;
}

// Runs `input` through the instance block by block.
CStereo render(CInstance& inst, const CStereo& input)
{
    const int32 frames = int32(input[0].size());
    // The output is as long as the input and is not shifted, so any latency shows as a delay at
    // the start and the same amount is cut off at the end.
    CStereo out(2, std::vector<float>(size_t(frames)));
    CBlock block(2, kBlock, false);
    for (int32 start = 0; start < frames; start += kBlock) {
        // The last block may be shorter: 144000 frames make 281 blocks of 512 and one of 128.
        const int32 n = std::min(kBlock, frames - start);
        block.setFrames(n);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < n; ++i)
                block.setIn(c, i, input[size_t(c)][size_t(start + i)]);
        inst.processor->process(block.data());
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < n; ++i)
                out[size_t(c)][size_t(start + i)] = float(block.out(c, i));
    }
    return out;
}

// `from` must be below the size of `x`, because the sum is divided by the number of samples after
// it.
double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
}

// Level change in dB of a 0.05 amplitude sine, measured over the second half
// of one second (well after the latency and the filters' settling).
double levelChange(CInstance& inst, double frequency)
{
    const int32 frames = int32(kRate);
    CStereo sine(2, std::vector<float>(size_t(frames)));
    for (int32 i = 0; i < frames; ++i)
        sine[0][size_t(i)] = sine[1][size_t(i)] = float(0.05 * std::sin(2.0 * kPi * frequency * i / kRate));
    // The sine has nothing to do with the audio rendered before it, so processing is stopped and
    // started to mark the break.
    inst.processor->setProcessing(false);
    inst.processor->setProcessing(true);
    const CStereo out = render(inst, sine);
    // Only the left channel is measured. The second half holds whole cycles of each probe (63 at
    // 126 Hz), so the input level is not skewed by a partial one. Equal levels give 0 dB and a
    // doubled output about +6.02 dB.
    return 20.0 * std::log10(rms(out[0], size_t(frames / 2)) / rms(sine[0], size_t(frames / 2)));
}

std::string programName(CInstance& inst, int32 program)
{
    String128 name{};
    // Without unit information or a name for this program, a label such as "program 3" stands in,
    // so the table and file names still work.
    if (inst.units == nullptr || inst.units->getProgramName(999, program, name) != kResultOk)
        return "program " + std::to_string(program);
    return toAscii(name);
}

std::string fileName(std::string text)
{
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    return text;
}

} // namespace

int runDemo(IPluginFactory* factory, CHostApplication& host, const std::string& outDir)
{
    const CStereo input = makeDemoSignal();
    if (!writeWav(outDir + "/input.wav", input))
        return 1;
    std::printf("Demo at %.0f Hz, %d frames: %s/input.wav\n", kRate, kDemoFrames, outDir.c_str());
    std::printf("%-28s %8s %9s %9s %9s\n", "program", "latency", "126 Hz", "700 Hz", "4900 Hz");
    for (int32 program : kDemoPrograms) {
        CInstance inst;
        std::string error;
        if (!inst.create(factory, &host, nullptr, error)) {
            std::fprintf(stderr, "zel-vst3-check: %s\n", error.c_str());
            return 1;
        }
        // A program number maps to a normalized value in sevenths: program 3 becomes about 0.4286
        // and program 6 about 0.857.
        inst.controller->setParamNormalized(999, program / 7.0);
        inst.setup(kRate, kBlock, false);
        inst.processor->setProcessing(true);
        const std::string name = programName(inst, program);
        const std::string file = outDir + "/program-" + std::to_string(program) + "-" + fileName(name) + ".wav";
        if (!writeWav(file, render(inst, input)))
            return 1;
        double change[3];
        for (int k = 0; k < 3; ++k)
            change[k] = levelChange(inst, kProbeFrequencies[k]);
        std::printf("%-28s %8u %+8.2f dB %+6.2f dB %+6.2f dB\n", name.c_str(), inst.processor->getLatencySamples(),
                    change[0], change[1], change[2]);
        // Bypass is measured once, on the instance already in use, so its program stays loaded
        // behind the bypass.
        if (program == kDemoPrograms[0]) {
            inst.controller->setParamNormalized(0, 1.0); // bypass the first program
            inst.processor->setProcessing(false);
            inst.processor->setProcessing(true);
            if (!writeWav(outDir + "/bypass.wav", render(inst, input)))
                return 1;
            std::printf("%-28s %8u %+8.2f dB %+6.2f dB %+6.2f dB\n", "(bypass)", inst.processor->getLatencySamples(),
                        levelChange(inst, kProbeFrequencies[0]), levelChange(inst, kProbeFrequencies[1]),
                        levelChange(inst, kProbeFrequencies[2]));
        }
        inst.processor->setProcessing(false);
    }
    std::printf("WAV files (32-bit float, stereo) in %s\n", outDir.c_str());
    return 0;
}

} // namespace zel::vst3host
