#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock. `findGenArray` and
// `resolveGenConfig` run where processes are created; the log helpers run on
// the audio thread (one line to the debug log).
//
// What the filter modules (FIR and IIR) share: a definition with a
// "gen-array" attribute naming a generator array, and the configuration a
// filter process resolves from it once for all its modules: the array, and
// every module parameter that is not one of the module's own becoming a
// generator input, numbered in ascending allocation order.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CString.h"

#include <cstdint>
#include <vector>

namespace zel {

class CAudioFilterGenArray;

class CModFilterGenDef : public CAudioProcessDefBase {
public:
    CError* init() override;

    const CString& getGenArrayName() const { return genArrayName_; }
    // The generator array "gen-array" names, into `out` (null when the
    // attribute is empty or the lookup fails; the error says why).
    CError* findGenArray(const CAudioFilterGenArray*& out) const;

private:
    CString genArrayName_;
};

struct CModFilterGenConfig {
    struct CGenInput {
        int32_t id = 0;
        CString name;
    };
    const CAudioFilterGenArray* genArray = nullptr; // "gen-array"; null when it names none
    CString genArrayName;                           // the attribute's text, for the log
    CString processName;                            // for the log; empty when the process has none
    std::vector<CGenInput> genInputs;               // by ascending allocation id
    CAudioFilterInputNames inputNames;              // name -> index into genInputs

    // Fills the configuration from the definition: the array (a failed
    // lookup goes to the debug log) and every allocation whose parameter
    // name is not among `ownNames` as a generator input.
    void resolve(const CModFilterGenDef& def, const CString* processPath, const char* const* ownNames,
                 int32_t ownCount);
    // One debug-log line, followed by " // " and the process name when there is one.
    void logLine(const char* message) const;
    // "The 'gen-array' '...' not found." when the array is missing.
    void logMissingArray() const;
};

// Half away from zero, held to the 32-bit range; not-a-number gives 0.
int32_t roundedIndex(double x);

} // namespace zel
