#pragma once
// The parameter definitions the preset compiler checks values against: a
// compiled "SharedData.xml" loaded with the product's own classes into a
// shared object of the tool's own. While it loads, every "@" state list reads
// as an empty list, so the mode lists that the tool compiles are not needed
// to build it.
//
// Main thread only; one instance per run (it publishes its tree as the
// process's shared object while it lives).

#include "Core/CError.h"
#include "Core/CString.h"

#include <string>
#include <vector>

namespace zel {

class CAudioParamDef;
class CObject;

class CPresetDefinitions {
public:
    CPresetDefinitions() = default;
    ~CPresetDefinitions();
    CPresetDefinitions(const CPresetDefinitions&) = delete;
    CPresetDefinitions& operator=(const CPresetDefinitions&) = delete;

    CError* load(const std::string& treePath);

    // The definition whose full name is `name` ("audio.modMain.bypass-enable"),
    // or null.
    const CAudioParamDef* find(const CString& name) const;

private:
    CObject* shared_ = nullptr;
    CObject* previous_ = nullptr;
};

} // namespace zel
