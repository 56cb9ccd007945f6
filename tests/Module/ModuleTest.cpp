// Loads the built plug-in module the way a host does, checks what its start-up
// built, and unloads it again (the sanitizers watch the teardown).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

using QueryFn = int (*)(const char*, const char*, char*, int);
using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();

std::string sharedAttribute(void* module, const char* path, const char* attr)
{
    auto query = reinterpret_cast<QueryFn>(::dlsym(module, "zelModuleSharedAttribute"));
    if (query == nullptr)
        return "<no query entry>";
    char text[256];
    int n = query(path, attr, text, sizeof text);
    return n < 0 ? "<absent>" : std::string(text, size_t(n));
}

TEST(Module, LoadsBuildsTheSharedObjectAndUnloads)
{
    for (int round = 0; round < 2; ++round) { // loading again after an unload works too
        void* module = ::dlopen(ZEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();

        for (const char* name : {"ModuleEntry", "bundleEntry"}) {
            auto entry = reinterpret_cast<EntryFn>(::dlsym(module, name));
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_TRUE(entry(module));
        }
        for (const char* name : {"ModuleExit", "bundleExit"}) {
            auto exit = reinterpret_cast<ExitFn>(::dlsym(module, name));
            ASSERT_NE(exit, nullptr) << name;
            EXPECT_TRUE(exit());
        }
        // Nothing of the framework leaks out of the module.
        EXPECT_EQ(::dlsym(module, "_ZN3zel6allocMemEm"), nullptr);

        EXPECT_EQ(sharedAttribute(module, "shared::project", "app-name"), "ZDR-330");
        EXPECT_EQ(sharedAttribute(module, "shared::project", "app-vendor"), "Kestrelin");
        EXPECT_EQ(sharedAttribute(module, "shared::project", "plugin-category-vst3"), "Fx|EQ");
        EXPECT_EQ(sharedAttribute(module, "shared::project", "no-such-attribute"), "<absent>");
        EXPECT_EQ(sharedAttribute(module, "shared::nothing", "app-name"), "<absent>");

        EXPECT_EQ(::dlclose(module), 0);
    }
}

} // namespace
