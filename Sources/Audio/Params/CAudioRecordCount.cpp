/*
 * Decides whether a record count read from a stream is plausible, returning null if so and an
 * error if not. checkBounded applies its fixed limit first and then hands over to check, which
 * uses the bytes remaining or, failing that, the limit.
 */
#include "Audio/Params/CAudioRecordCount.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"

namespace zel {

namespace {

CError* overLimit(int64_t count, uint64_t limit)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CAudioRecordCount_check_TooLarge Count %1 in a stored record exceeds the limit %2.",
                       CString::fromInt64(count), CString::fromInt64(int64_t(limit)));
}

} // namespace

CError* CAudioRecordCount::check(CInputStream& in, int64_t count, uint64_t bytesEach, uint64_t limit)
{
    // Refused before the casts to uint64_t below, which would turn -1 into a huge count.
    if (count < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CAudioRecordCount_check_Negative Negative count %1 in a stored record.",
                           CString::fromInt64(count));
    // Callers pass 32-bit counts and small record sizes: the product fits in 64 bits.
    if (in.getRemaining() >= 0) {
        // For example, 1000 records of 12 bytes need 12000 bytes remaining; `limit` plays no part
        // here.
        if (CError* error = in.checkRemaining(uint64_t(count) * bytesEach))
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    if (uint64_t(count) > limit)
        return overLimit(count, limit);
    return nullptr;
}

CError* CAudioRecordCount::checkBounded(CInputStream& in, int64_t count, uint64_t bytesEach, uint64_t limit)
{
    // Negative counts pass on to check, which has its own message for them.
    if (count >= 0 && uint64_t(count) > limit)
        return overLimit(count, limit);
    return check(in, count, bytesEach, limit);
}

} // namespace zel
