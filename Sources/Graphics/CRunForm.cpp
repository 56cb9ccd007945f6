/*
 * Decodes and checks the run form. readRun takes one run apart and moves the caller's position
 * only on success; check follows each row that has runs through readRun until the width is
 * covered. Runs with a count of 0 are refused, so each run read brings the row closer to its
 * width.
 */
#include "Graphics/CRunForm.h"

#include <cstring>

namespace zel {

bool CRunForm::readRun(const uint8_t* form, uint32_t size, int32_t bytesPerPixel, uint32_t& pos, Run& run)
{
    if (pos >= size)
        return false;
    uint32_t header = form[pos];
    uint32_t headerSize = 1;
    if ((header & kLongHeaderBit) != 0) {
        if (size - pos < 2)
            return false;
        header |= uint32_t(form[pos + 1]) << 8;
        headerSize = 2;
    }
    // Bits 0 and 1 are the type, bit 2 the header length, the rest the count: bytes 0x65 0x09 make
    // 2405, which is count 300 and type 1.
    run.count = int32_t(header >> 3);
    run.type = RunType(header & 3);
    if (run.count == 0)
        return false;
    switch (run.type) {
    case RunType::Transparent: run.dataBytes = 0; break;
    case RunType::Translucent: run.dataBytes = uint32_t(run.count) * uint32_t(bytesPerPixel); break;
    case RunType::Opaque: run.dataBytes = uint32_t(run.count) * opaqueBytes(bytesPerPixel); break;
    case RunType::Uniform: run.dataBytes = opaqueBytes(bytesPerPixel); break;
    }
    const uint32_t dataPos = pos + headerSize;
    // dataPos is at most size here, so the subtraction cannot wrap, as a sum of position and
    // length might.
    if (run.dataBytes > size - dataPos)
        return false;
    run.data = form + dataPos;
    pos = dataPos + run.dataBytes;
    return true;
}

const char* CRunForm::check(const uint8_t* form, uint32_t size, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (width < 0 || height < 0)
        return "negative size";
    const uint32_t table = headerBytes(height);
    if (size < table)
        return "row table past the end";
    if (uint32_t(form[0] | (form[1] << 8)) != (uint32_t(height) & 0xFFFF))
        return "height differs";
    for (int32_t row = 0; row < height; ++row) {
        uint32_t pos = rowOffset(form, row);
        // Offset 0 marks a row without runs, which passes at any width.
        if (pos == 0)
            continue;
        if (pos < table || pos >= size)
            return "row offset outside the runs";
        int32_t covered = 0;
        while (covered < width) {
            Run run;
            if (!readRun(form, size, bytesPerPixel, pos, run))
                return "run empty or past the end";
            if (run.count > width - covered)
                return "runs longer than the row";
            covered += run.count;
        }
    }
    return nullptr;
}

} // namespace zel
