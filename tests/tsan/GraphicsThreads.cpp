// Eight threads ask layers for scaled copies at once, run under
// ThreadSanitizer: for each new scale every thread must get the same copy,
// the layer must hold one copy per scale (a thread that lost the race
// destroys its own), and the pooled resampler states are shared between the
// rounds without a race. Afterwards the pool's states are deleted.
//
// Then eight threads ask one brush cache for the same diameters in different
// orders and read the brushes they get without the lock: every thread must
// get the same brush for a diameter, and the cache one brush per diameter.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Graphics/CBrushCache.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageResizerPool.h"

#include <cstdio>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;
constexpr double kScales[] = {1.0, 1.5, 1.25, 3.0};

void makeLayer(CImageLayer& layer, int32_t side)
{
    std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 % 251);
    layer.pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = p.height = side;
    p.bytesPerPixel = 2;
    p.bitsPerPixel = 16;
    p.pixels = pixels.data();
    p.scale = 2.0;
    layer.setProperties(p);
}

int failures = 0;

void check(bool holds, const char* what, int round)
{
    if (!holds) {
        std::fprintf(stderr, "round %d: %s\n", round, what);
        ++failures;
    }
}

// Each thread walks the diameters from its own starting place and adds up
// the mask bytes of what it gets, reading the brushes without the lock.
void askBrushes()
{
    constexpr double kDiameters[] = {1.5, 3.0, 4.5, 6.0, 8.0, 10.5, 12.0, 15.0};
    constexpr int kCount = int(std::size(kDiameters));
    CBrushCache cache;
    std::vector<std::vector<const CBrush*>> got(kThreads, std::vector<const CBrush*>(kCount));
    std::vector<uint64_t> sums(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCount; ++i) {
                const int d = (i + t) % kCount;
                const CBrush& brush = cache.getBrush(kDiameters[d]);
                got[size_t(t)][size_t(d)] = &brush;
                for (uint32_t b = 0; b < brush.masks.size(); ++b)
                    sums[size_t(t)] += brush.masks[b];
            }
        });
    for (std::thread& t : threads)
        t.join();
    check(cache.count() == kCount, "one brush per diameter", 0);
    for (int t = 1; t < kThreads; ++t) {
        check(got[size_t(t)] == got[0], "the same brush for every thread", t);
        check(sums[size_t(t)] == sums[0], "the same masks for every thread", t);
    }
}

} // namespace

int main()
{
    CImageResizerPool::startup();
    for (int round = 0; round < kRounds; ++round) {
        CImageLayer layer;
        makeLayer(layer, 24 + round);
        std::vector<std::vector<const CImageLayer*>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&layer, &got, t] {
                for (double s : kScales)
                    got[size_t(t)].push_back(layer.getScaled(s));
            });
        for (std::thread& t : threads)
            t.join();
        check(layer.scaledCopies.count() == int32_t(std::size(kScales)), "one copy per scale", round);
        for (size_t s = 0; s < std::size(kScales); ++s) {
            const CImageLayer* first = got[0][s];
            check(first != nullptr && first->scale == kScales[s], "a copy of the scale", round);
            for (int t = 1; t < kThreads; ++t)
                check(got[size_t(t)][s] == first, "the same copy for every thread", round);
        }
    }
    check(imageResizerPool.count() >= 1, "states kept in the pool", 0);
    CImageResizerPool::shutdown();
    check(imageResizerPool.count() == 0, "no state after shutdown", 0);
    askBrushes();
    if (failures == 0)
        std::printf("graphics threads: every check held\n");
    return failures == 0 ? 0 : 1;
}
