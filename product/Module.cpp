// The plug-in module's entry points. Loading the module builds the whole
// process-wide state (CApplication::staticInit); the module's unload handler
// tears it down again, once. The entry points that hosts call do nothing, so
// a host may call them in any number and order.
//
// The unload handler runs when the host unloads the module, or, when the
// process ends with the module still loaded, after every exit handler and
// static destructor of the process: the host's objects released at exit go
// first, and the teardown relies on nothing that a static destructor ends
// (see CApplication.h).

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/VST3Boundary.h"
#include "Audio/VST/VST3PluginEntry.h"
#include "ZdrProduct.h"

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Both run inside the host's dlopen and dlclose: nothing may leave them.
__attribute__((constructor)) void moduleLoaded()
{
    zel::vst3::guard("module load", [] { zel::CApplication::staticInit(zel::productDefinition()); });
}

__attribute__((destructor)) void moduleUnloaded()
{
    zel::vst3::guard("module unload", [] { zel::CApplication::staticExit(); });
}

} // namespace

// Linux hosts call these two around their use of the module.
ZEL_EXPORT bool ModuleEntry(void*)
{
    return true;
}

ZEL_EXPORT bool ModuleExit()
{
    return true;
}

// The bundle entry points of other platforms, kept for hosts that look for them.
ZEL_EXPORT bool bundleEntry(void*)
{
    return true;
}

ZEL_EXPORT bool bundleExit()
{
    return true;
}

// The VST3 factory, described from the product data's "project" object; one
// object while the host holds references to it.
ZEL_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    return zel::vst3::guardOr("GetPluginFactory", static_cast<Steinberg::IPluginFactory*>(nullptr),
                              [] { return zel::vst3::getModulePluginFactory(&zel::CAudioWrapperVST3::create); });
}

// Diagnostic entry point for the offline test host and the module's tests:
// copies an attribute of an object of the shared tree ("shared::project",
// "app-name") as UTF-8 into `out`. Returns the text's byte length, or -1 when
// the object or attribute does not exist or the text does not fit.
ZEL_EXPORT int zelModuleSharedAttribute(const char* path, const char* attribute, char* out, int capacity)
{
    return zel::vst3::guardOr("zelModuleSharedAttribute", -1,
                              [&] { return zel::querySharedAttribute(path, attribute, out, capacity); });
}
