// Loads the built plug-in module the way a host does, checks what its start-up
// built, and unloads it again (the sanitizers watch the teardown); then leaves
// it in each way a host may choose, one process per way.
#include "ModuleScenarios.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <ostream>
#include <string>

namespace zel::test {

// Test names and messages show the scenario by its name.
void PrintTo(const HostScenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

} // namespace zel::test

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

// The end of standard error from `from` on, enough to read a report.
std::string excerpt(const std::string& err, size_t from)
{
    constexpr size_t kLength = 4000;
    from = std::min(from, err.size() > kLength ? err.size() - kLength : 0);
    return err.substr(from, kLength);
}

// Runs one scenario in a process of its own (zel-module-host), which must end
// normally with status 0 and without any sanitizer report: the teardown at
// process exit or unload is what is under test.
class ModuleTeardown : public ::testing::TestWithParam<zel::test::HostScenario> {};

TEST_P(ModuleTeardown, EndsCleanly)
{
    const char* home = std::getenv("HOME"); // a fresh folder of this test process
    ASSERT_NE(home, nullptr);
    const zel::test::ToolRun run =
        zel::test::runTool(home, ZEL_MODULE_HOST, std::string("'") + ZEL_MODULE_PATH + "' " + GetParam().name);

    EXPECT_EQ(run.status, 0) << excerpt(run.err, std::string::npos);
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error"}) {
        const size_t at = run.err.find(report);
        EXPECT_EQ(at, std::string::npos) << excerpt(run.err, at);
    }
}

INSTANTIATE_TEST_SUITE_P(Host, ModuleTeardown, ::testing::ValuesIn(zel::test::kHostScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
