// The pooled allocator taking new chunks from its reserve while a worker
// fills it, run under ThreadSanitizer, round after round. Each round drains
// the reserve; a filler adds slabs while allocating threads take blocks of
// many size classes (so that classes refill, some from the slabs and some
// from the heap), write their own mark over each, hand every third block to
// the next thread to free, and free the rest themselves.
//
// Each block must hold its taker's mark until it is freed, and no block may
// be handed to two takers at once. Exit code 0 when every check holds;
// ThreadSanitizer's own reports fail the run through its exit code.

#include "Core/CMemPool.h"
#include "Core/CMemReserve.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr int kRounds = 12;
constexpr int kTakers = 3;
constexpr int kBlocksPerTaker = 1500;
constexpr size_t kFillBytes = 2 * CMemReserve::kSlabBytes;

void check(bool ok, const char* what, int round)
{
    if (!ok) {
        std::fprintf(stderr, "memory_threads: round %d: %s\n", round, what);
        std::exit(1);
    }
}

void drainReserve()
{
    while (CMemReserve::take(CMemReserve::kLargestBlock) != nullptr) {
    }
    while (CMemReserve::take(16) != nullptr) {
    }
}

// A size for block `i` of a round: classes across the whole range, a
// different spread each round.
size_t blockBytes(int round, int i)
{
    return size_t(16 + ((i * 37 + round * 101) % 255) * 16);
}

struct CBlock {
    unsigned char* p;
    size_t bytes;
};

// Blocks handed from one taker to the next, freed by their receiver.
struct CHandOver {
    std::mutex mutex;
    std::vector<CBlock> blocks;
};

bool holdsMark(const CBlock& block, unsigned char mark)
{
    for (size_t k = 0; k < block.bytes; ++k)
        if (block.p[k] != mark)
            return false;
    return true;
}

void runRound(int round)
{
    drainReserve();
    std::atomic<bool> go{false};
    std::atomic<bool> markLost{false};
    std::vector<CHandOver> handOvers(kTakers);
    std::vector<std::vector<CBlock>> kept(kTakers);
    std::mutex takenMutex;
    std::set<void*> taken; // blocks held now, across the takers

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!go.load(std::memory_order_acquire))
            std::this_thread::yield();
        CMemReserve::fill(kFillBytes);
    });
    for (int t = 0; t < kTakers; ++t)
        threads.emplace_back([&, t] {
            const unsigned char mark = static_cast<unsigned char>(0x40 + t);
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            for (int i = 0; i < kBlocksPerTaker; ++i) {
                CBlock block{static_cast<unsigned char*>(allocMemChecked(blockBytes(round, i))), blockBytes(round, i)};
                {
                    std::lock_guard<std::mutex> hold(takenMutex);
                    if (!taken.insert(block.p).second)
                        markLost.store(true);
                }
                std::memset(block.p, mark, block.bytes);
                if (i % 3 == 0) {
                    CHandOver& next = handOvers[size_t((t + 1) % kTakers)];
                    std::lock_guard<std::mutex> hold(next.mutex);
                    next.blocks.push_back(block);
                } else {
                    kept[size_t(t)].push_back(block);
                }
                // Frees what the previous taker handed over, as it comes.
                std::vector<CBlock> received;
                {
                    std::lock_guard<std::mutex> hold(handOvers[size_t(t)].mutex);
                    received.swap(handOvers[size_t(t)].blocks);
                }
                const unsigned char previousMark = static_cast<unsigned char>(0x40 + (t + kTakers - 1) % kTakers);
                for (const CBlock& r : received) {
                    if (!holdsMark(r, previousMark))
                        markLost.store(true);
                    {
                        std::lock_guard<std::mutex> hold(takenMutex);
                        taken.erase(r.p);
                    }
                    freeMem(r.p);
                }
            }
            for (const CBlock& block : kept[size_t(t)])
                if (!holdsMark(block, mark))
                    markLost.store(true);
        });
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();

    check(!markLost.load(), "every block held its taker's mark and went to one taker at a time", round);
    for (std::vector<CBlock>& blocks : kept)
        for (const CBlock& block : blocks)
            freeMem(block.p);
    for (CHandOver& handOver : handOvers)
        for (const CBlock& block : handOver.blocks)
            freeMem(block.p);
}

} // namespace

int main()
{
    for (int round = 0; round < kRounds; ++round)
        runRound(round);
    std::printf("memory_threads: %d rounds, %d takers of %d blocks each, the reserve filled meanwhile\n", kRounds,
                kTakers, kBlocksPerTaker);
    return 0;
}
