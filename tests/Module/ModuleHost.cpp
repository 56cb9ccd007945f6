// zel-module-host: a minimal host that loads the plug-in module and leaves it
// in one of the ways of ModuleScenarios.h, then returns from main.
//
//   zel-module-host <module.so> <scenario>
//
// Exit status 0 when every step did what a host expects; 2 on a bad command
// line, 3 when a step failed (the reason goes to standard error). A crash in
// the module's teardown shows as a signal or a sanitizer report instead.

#include "ModuleScenarios.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

using namespace zel::test;

using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();
using QueryFn = int (*)(const char*, const char*, char*, int);

[[noreturn]] void fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "zel-module-host: %s%s\n", what, detail);
    std::fflush(stderr);
    ::_exit(3);
}

void* symbol(void* module, const char* name)
{
    void* address = module != nullptr ? ::dlsym(module, name) : nullptr;
    if (address == nullptr)
        fail("no entry point ", name);
    return address;
}

void expectProductName(void* module)
{
    char text[64];
    const int n = reinterpret_cast<QueryFn>(symbol(module, "zelModuleSharedAttribute"))("shared::project", "app-name",
                                                                                        text, int(sizeof text));
    if (n < 0 || std::string(text, size_t(n)) != "ZDR-330")
        fail("the shared object does not name the product");
}

// Built before main, so that the C++ runtime destroys it at exit after
// everything the module built: like a host's own process-wide objects.
struct CAtExitReader {
    void* module = nullptr;
    ~CAtExitReader()
    {
        if (module != nullptr)
            expectProductName(module);
    }
};

CAtExitReader gAtExitReader;

void runStep(HostStep step, const char* path, void*& module)
{
    switch (step) {
    case HostStep::Load:
        module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail("dlopen failed: ", ::dlerror());
        break;
    case HostStep::Enter:
        if (!reinterpret_cast<EntryFn>(symbol(module, "ModuleEntry"))(module))
            fail("ModuleEntry returned false");
        break;
    case HostStep::Leave:
        if (!reinterpret_cast<ExitFn>(symbol(module, "ModuleExit"))())
            fail("ModuleExit returned false");
        break;
    case HostStep::Query:
        expectProductName(module);
        break;
    case HostStep::Unload:
        if (module == nullptr || ::dlclose(module) != 0)
            fail("dlclose failed");
        module = nullptr;
        break;
    case HostStep::QueryAtExit:
        gAtExitReader.module = module;
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zel-module-host <module.so> <scenario>\n");
        return 2;
    }
    for (const HostScenario& scenario : kHostScenarios) {
        if (std::strcmp(scenario.name, argv[2]) != 0)
            continue;
        void* module = nullptr;
        for (HostStep step : scenario.steps)
            runStep(step, argv[1], module);
        return 0;
    }
    std::fprintf(stderr, "zel-module-host: unknown scenario %s\n", argv[2]);
    return 2;
}
