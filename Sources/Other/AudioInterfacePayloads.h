#pragma once
// The payloads of the host-information messages that the audio interface
// base sends and the audio interface client reads, written and read in one
// place so both ends agree on the field order:
//
//   "update-internal-channel-count"  [u32 count]
//   "update-group-count"             [u32 count]
//   "update-io-channel-counts"       [u32 inputs][u32 outputs][u32 side-chain]
//   "update-sample-rate"             [u32 serial][f64 rate in Hz]
//
// A read takes every field or none: on failure the output is untouched, so a
// short payload changes nothing.
//
// Any thread; the writers allocate nothing (CParamMessageWriter stages the
// bytes inside itself).

#include "Core/CError.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"

#include <cstdint>

namespace zel {

struct CAudioIOChannelCounts {
    uint32_t inputs = 0; // every input channel, side-chain included
    uint32_t outputs = 0;
    uint32_t sideChain = 0;

    void write(CParamMessageWriter& out) const { out.u32(inputs).u32(outputs).u32(sideChain); }
    CError* read(CParamMessageReader& in)
    {
        CAudioIOChannelCounts read;
        CError* error = in.readU32(read.inputs);
        if (error == nullptr)
            error = in.readU32(read.outputs);
        if (error == nullptr)
            error = in.readU32(read.sideChain);
        if (error != nullptr)
            return CError::add(error, ZEL_HERE);
        *this = read;
        return nullptr;
    }
};

struct CAudioSampleRateUpdate {
    uint32_t serial = 0; // the sender's count of rate messages, from 1
    double rate = 0.0;

    void write(CParamMessageWriter& out) const { out.u32(serial).f64(rate); }
    CError* read(CParamMessageReader& in)
    {
        CAudioSampleRateUpdate read;
        CError* error = in.readU32(read.serial);
        if (error == nullptr)
            error = in.readF64(read.rate);
        if (error != nullptr)
            return CError::add(error, ZEL_HERE);
        *this = read;
        return nullptr;
    }
};

} // namespace zel
