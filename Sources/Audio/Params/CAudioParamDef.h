#pragma once
// "audio:param": the declaration of one audio parameter in the shared product
// data. Its init reads every attribute into the embedded description record
// (layout, flags, names, converters with the range of each component, state
// names, switch entries and default values); runtime parameters bind to that
// record by the definition's name, and the editor side gets a copy of it.
//
// Attributes, in the order init reads them: "element-size" (at least 1),
// "data-type" ("string", "raw", anything else float), "is-single-group",
// "is-single-element", "is-persistent", "is-storable" (ignored when
// persistent), "is-global" (forced by either of the two), "visual-name",
// "param-registry", "converter" and "converter2".."converterN", "min-values"
// and "max-values" (blank-separated, in the converters' text forms),
// "state-names", "switch-values" and "switch-names" (comma-separated),
// "def-values".
//
// Configured once while the shared tree loads (main thread); read-only
// afterwards and read by any thread without a lock.

#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace zel {

class CAudioParamDef : public CObject {
public:
    CAudioParamDef();
    ~CAudioParamDef() override;

    CError* init() override;

    const CAudioParamInfo& getInfo() const { return info_; }

    static CObject* create() { return new CAudioParamDef(); }
    // Creator-table record: {"audio:param", &CAudioParamDef::create, &CObject::bindClass}

private:
    // The steps of init that read the layout and the flags.
    CError* readLayout();
    void readFlagsAndNames();
    // "converter", then "converter2" .. "converter<element size>".
    void readConverterNames();
    CError* readDefaultValues();

    CAudioParamInfo info_;
};

} // namespace zel
