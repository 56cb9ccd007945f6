#pragma once
// Input stream over a file.

#include "Core/CCheckedObject.h"
#include "Core/CFileBase.h"
#include "Core/CPosInputStream.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace zel {

// Reads from the descriptor until `count` bytes have arrived or the end is
// reached (a pipe hands them over in pieces); the bytes read, or -1 on a
// system failure.
ssize_t readFully(int fd, uint8_t* destination, size_t count);

class CFileReader : public CCheckedObject, public CPosInputStream, public CFileBase {
public:
    CFileReader() = default;

    // Closes, then opens the named file for reading, or for reading and
    // writing (created when missing). Only with `standardNames` does "*" stand
    // for the standard input; otherwise every name is a file name.
    CError* open(const CString& name, bool readWrite, bool standardNames = false);

    // Moves the position by count bytes, backwards when negative; moving past
    // the end succeeds.
    CError* skip(int32_t count) override;
    CError* read(void* destination, int32_t count) override;
    CError* readPartial(void* destination, uint32_t& count) override;
};

} // namespace zel
