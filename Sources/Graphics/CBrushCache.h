#pragma once
// Threads: any; getBrush serialises its lookups and builds with a mutex, and
// the brushes it returns are finished, never change and never move, so they
// are read without the lock. The cache must outlive every use of its brushes.
//
// One brush per diameter, built on first request (2^4 sub-pixel positions
// per axis). Diameters are told apart by their bits: two requests get the
// same brush only for the same double, while 0.0 and -0.0 (both the
// diameter-0 brush) get two.

#include "Core/CTreeMap.h"
#include "Graphics/CBrush.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CBrushCache {
public:
    CBrushCache() = default;
    CBrushCache(const CBrushCache&) = delete;
    CBrushCache& operator=(const CBrushCache&) = delete;

    // The brush of exactly this diameter, built under the lock when new.
    const CBrush& getBrush(double diameter);
    // The number of brushes built so far.
    int32_t count();

private:
    std::mutex mutex_;
    // Keyed by the diameter's bit pattern.
    CTreeMap<uint64_t, CBrush> brushes_;
};

} // namespace zel
