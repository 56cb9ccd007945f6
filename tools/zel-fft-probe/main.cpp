// zel-fft-probe: what the FFT library's processor dispatch sees on this
// processor (or the one qemu-user emulates), and whether the chosen level
// computes what the plain level computes.
//
//   zel-fft-probe [--type N | --level N] [--selfcheck] [--sizes]
//
// Prints "mask 0x…", "level N", "status N" (that of cpuInit) and "cache N"
// (cpuMaxCacheSize's bytes, 0 when none). --type forces a level by type code
// (cpuInitByType), --level by number (cpuForceLevel); either prints "forced
// N" with that call's status. --selfcheck runs every public operation
// against the plain level, prints "selfcheck: N cases, M differ" and exits
// 1 on a difference. --sizes prints the sizes of every order at the level
// ("order N spec S init I work W status 0").
#include "SelfCheck.h"

#include "fft/CpuDispatch.h"
#include "fft/FftReal.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct COptions {
    bool forceType = false, forceLevel = false, selfCheck = false, sizes = false;
    long forced = 0;
};

bool parseNumber(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return text[0] != '\0' && *end == '\0';
}

bool parse(int argc, char** argv, COptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--selfcheck") == 0) {
            options.selfCheck = true;
        } else if (std::strcmp(arg, "--sizes") == 0) {
            options.sizes = true;
        } else if ((std::strcmp(arg, "--type") == 0 || std::strcmp(arg, "--level") == 0) && i + 1 < argc &&
                   !options.forceType && !options.forceLevel) {
            (arg[2] == 't' ? options.forceType : options.forceLevel) = true;
            if (!parseNumber(argv[++i], options.forced))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// One line per order: the spec, initialisation and work bytes at the level.
void printSizes()
{
    for (int32_t order = 0; order <= zel::kFftMaxOrder; ++order) {
        uint32_t spec = 0, init = 0, work = 0;
        const int32_t status = zel::fftRealGetSize(order, zel::kFftScaleNone, 1, &spec, &init, &work);
        std::printf("order %d spec %u init %u work %u status %d\n", order, spec, init, work, status);
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace zel;
    COptions options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: zel-fft-probe [--type N | --level N] [--selfcheck] [--sizes]\n");
        return 2;
    }
    const int32_t status = cpuInit();
    int32_t forced = 0;
    if (options.forceType)
        forced = cpuInitByType(int32_t(options.forced));
    else if (options.forceLevel)
        forced = options.forced < 0 ? kCpuUnknownType : cpuForceLevel(uint32_t(options.forced));

    uint64_t mask = 0;
    cpuGetFeatures(&mask, nullptr);
    uint32_t cache = 0;
    cpuMaxCacheSize(&cache);
    std::printf("mask 0x%" PRIx64 "\nlevel %d\nstatus %d\ncache %u\n", mask, cpuLevel(), status, cache);
    if (options.forceType || options.forceLevel)
        std::printf("forced %d\n", forced);
    std::fflush(stdout);

    int exitCode = 0;
    if (options.sizes)
        printSizes();
    if (options.selfCheck) {
        const probe::CSelfCheckResult result = probe::runSelfCheck();
        std::printf("selfcheck: %lld cases, %lld differ\n", (long long)result.cases, (long long)result.differ);
        if (result.differ != 0)
            exitCode = 1;
    }
    return exitCode;
}
