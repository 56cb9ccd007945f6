#pragma once
// The base of the parameter-filter definitions ("audio:param-filter-..."):
// children of process definitions that declare a filter deriving destination
// parameters from source parameters. Attributes "src" and "dst": comma-
// separated parameter names relative to the process (empty pieces dropped,
// blanks kept). A process makes the names full, creates one filter per
// definition with `createFilter`, initialises it with them and attaches it.
//
// Configured once while the shared tree loads (main thread); read-only
// afterwards and shared by every instance without a lock.

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

class CAudioParamFilter;

class CAudioParamFilterDef : public CObject {
public:
    CAudioParamFilterDef();
    ~CAudioParamFilterDef() override;

    // Reads "src" and "dst"; at least one name each.
    CError* init() override;
    // A new filter of the definition's class, not yet initialised; the
    // caller owns it.
    virtual CAudioParamFilter* createFilter() const = 0;

    const CStringArray& getSourceNames() const { return sourceNames_; }
    const CStringArray& getDestinationNames() const { return destinationNames_; }

private:
    CStringArray sourceNames_;
    CStringArray destinationNames_;
};

} // namespace zel
