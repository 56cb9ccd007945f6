// zel-plugin-info BUNDLE.vst3: loads the plug-in module the way a Linux VST3
// host does, reports the identity that its start-up built from the product
// data, and unloads it.
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

using QueryFn = int (*)(const char*, const char*, char*, int);
using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zel-plugin-info <bundle.vst3>\n");
        return 2;
    }
    // The bundle's own folder name, also from a path such as
    // ".../ZDR-330.vst3/Contents/x86_64-linux/../..".
    std::string bundle = std::filesystem::path(argv[1]).lexically_normal().string();
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
    const std::string module = bundle + "/Contents/x86_64-linux/" + name + ".so";

    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "zel-plugin-info: cannot load %s: %s\n", module.c_str(), ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<EntryFn>(::dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ExitFn>(::dlsym(handle, "ModuleExit"));
    auto query = reinterpret_cast<QueryFn>(::dlsym(handle, "zelModuleSharedAttribute"));
    if (entry == nullptr || exit == nullptr || query == nullptr || !entry(handle)) {
        std::fprintf(stderr, "zel-plugin-info: %s is not a usable plug-in module\n", module.c_str());
        ::dlclose(handle);
        return 1;
    }
    std::printf("Loaded %s\n", module.c_str());
    for (const char* attr :
         {"app-name", "app-vendor", "app-version", "plugin-code", "plugin-category-vst3", "plugin-uuid", "app-desc"}) {
        char text[512];
        int n = query("shared::project", attr, text, sizeof text);
        std::printf("  %-22s %s\n", attr, n < 0 ? "(absent)" : text);
    }
    exit();
    ::dlclose(handle);
    std::printf("Unloaded cleanly.\n");
    return 0;
}
