#pragma once
// The module's VST3 factory, described from the product data's identity
// object ("project"): vendor, web address, e-mail, product name, version,
// sub-categories and the class identifier "plugin-uuid". The module itself
// carries no identity in code.
// Main thread only.

#include "Core/CString.h"

#include <pluginterfaces/base/ipluginbase.h>

namespace zel {

class CObject;

namespace vst3 {

// The creation function of the effect class; returns the new object with one
// reference, or null.
using CreateEffectFunction = Steinberg::FUnknown* (*)(void* context);

// Class-identifier text: at least 36 characters with the 32 hexadecimal
// digits (either case) at 0-7, 9-12, 14-17, 19-22 and 24-35; the characters
// at 8, 13, 18 and 23 are not looked at. The digits fill the 16 bytes in text
// order, high nibble first. False (and `id` untouched) for a shorter text or
// a non-digit at a digit position.
bool parseClassId(const CString& text, Steinberg::TUID id);

// Factory and class records from the identity object (see VST3PluginEntry.cpp
// for the fixed fields). False when "plugin-uuid" is not a valid identifier.
void fillFactoryInfo(CObject* project, Steinberg::PFactoryInfo& info);
bool fillClassInfo(CObject* project, Steinberg::PClassInfo2& info);

// The process-wide factory: the first call that finds a valid "plugin-uuid"
// creates it with the one effect class; later calls add a reference to the
// same object. Null (nothing created; the next call tries again) when the
// project object is missing or its identifier is not valid. When the host
// has released every reference, the next call creates a new one.
Steinberg::IPluginFactory* getPluginFactory(CObject* project, CreateEffectFunction create);

// The same with "project" of the shared object tree (built at module load).
Steinberg::IPluginFactory* getModulePluginFactory(CreateEffectFunction create);

} // namespace vst3
} // namespace zel
