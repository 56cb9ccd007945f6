/*
 * Derives the remaining byte count from position and size; a failed query's error is released, and
 * a position past the end gives 0.
 */
#include "Core/CPosInputStream.h"

#include "Core/CError.h"

namespace zel {

CPosInputStream::~CPosInputStream() = default;

int64_t CPosInputStream::getRemaining()
{
    int64_t position = 0;
    int64_t size = 0;
    CError* error = getPosition(position);
    if (error == nullptr)
        error = getSize(size);
    if (error != nullptr) {
        CError::release(error);
        return -1;
    }
    return size > position ? size - position : 0;
}

} // namespace zel
