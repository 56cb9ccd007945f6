#pragma once
// Main thread while the definition loads (`parseLatencies`); read-only
// afterwards, read by the audio thread without a lock.
//
// A table of fixed latencies by sample rate, written "rate=latency" pairs
// separated by ";" (rates in Hz, latencies in samples, both integers):
//
//   "44100=10;176400=20"   44100 Hz and below take 10, up to 176400 Hz 20
//
// Lookup takes the first pair whose rate is at least the asked rate, so the
// rates are written in ascending order. Pairs without "=", with a rate that is
// no positive integer or with a latency that is no integer of at least 0 are
// dropped without a message.

#include "Core/CArray.h"

#include <cstdint>

namespace zel {

class CString;

class CLatencyDef {
public:
    struct CEntry {
        int32_t rate = 0;    // Hz
        int32_t latency = 0; // samples
    };

    virtual ~CLatencyDef() = default;

    // Replaces the table by the pairs of `text`.
    void parseLatencies(const CString& text);
    // The first pair whose rate is at least `rate`, or null.
    const CEntry* findLatency(int32_t rate) const;
    int32_t getLatencyCount() const { return table_.count(); }
    const CEntry& latencyAt(int32_t i) const { return table_[i]; }

private:
    CArray<CEntry, 4> table_; // in written order
};

} // namespace zel
