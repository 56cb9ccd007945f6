// The cache of FFT set-ups: a set-up transforms at its order unscaled, a
// released one is the next one acquired, orders keep separate lists, and
// orders outside the library's get none.
#include "fft/CFftSetupCache.h"

#include "FftLevelTest.h"

namespace zel::test {
namespace {

TEST(FftSetupCache, ASetupRoundTripsAtItsOrderUnscaled)
{
    for (uint32_t order : {5u, 11u, 15u}) {
        CFftSetup* setup = CFftSetupCache::instance().acquire(order);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->order, order);
        EXPECT_EQ(setup->size, 1u << order);
        // Neither transform applies this factor: forward then inverse gives N times the input, and
        // the loop below multiplies by 1/N to get back.
        EXPECT_EQ(setup->scale, 1.0 / double(1u << order));
        const std::vector<double> x = testDoubles(setup->size, order);
        std::vector<double> y = x;
        setup->forward(y.data());
        setup->inverse(y.data());
        // The bound is absolute, about 1e-6: testDoubles reaches magnitudes near 2^20, and
        // rounding follows the largest values in the transform, not the one compared.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i] * setup->scale, x[i], 1e-12 * std::ldexp(1.0, 20)) << "order " << order << " value " << i;
        CFftSetupCache::instance().release(setup);
    }
}

TEST(FftSetupCache, AReleasedSetupIsTheNextOneAcquired)
{
    CFftSetupCache& cache = CFftSetupCache::instance();
    CFftSetup* a = cache.acquire(9);
    CFftSetup* b = cache.acquire(9);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NE(a, b);
    // Taken as a base rather than assumed 0, since the shared instance may still hold set-ups
    // released earlier.
    const int32_t waiting = cache.cachedCount(9);
    cache.release(a);
    cache.release(b);
    EXPECT_EQ(cache.cachedCount(9), waiting + 2);
    CFftSetup* other = cache.acquire(10);
    EXPECT_TRUE(other != a && other != b) << "orders share a list";
    cache.release(other);
    // The list is last in, first out: b went back last, so it comes out before a.
    EXPECT_EQ(cache.acquire(9), b);
    EXPECT_EQ(cache.acquire(9), a);
    cache.release(a);
    cache.release(b);
}

TEST(FftSetupCache, OrdersOutsideTheLibraryGetNone)
{
    EXPECT_EQ(CFftSetupCache::instance().acquire(29), nullptr);
    // Converts to 4294967295, the top of the unsigned range.
    EXPECT_EQ(CFftSetupCache::instance().acquire(uint32_t(-1)), nullptr);
    CFftSetupCache::instance().release(nullptr);
}

} // namespace
} // namespace zel::test
