// Costs of the object tree: creating and destroying objects, resolving
// paths, reading attributes.
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

#include <benchmark/benchmark.h>

using zel::CObject;
using zel::CString;

namespace {

// The caller owns the returned tree and ends it with `CObject::destroy`, as each benchmark below
// does.
CObject* makeRoot()
{
    CObject* root = CObject::createPlain();
    root->makeRoot(new zel::CNotifyServer());
    return root;
}

CObject* addPlain(CObject* parent, const char* name)
{
    // Starts null, so an `addChild` that fails without writing it yields null, not an
    // indeterminate pointer.
    CObject* child = nullptr;
    zel::CError::logAndRelease(parent->addChild(&child, CString("t"), CString(name), false));
    return child;
}

} // namespace

// One parent with n children of the same base name, built and torn down.
static void BM_CreateDestroyChildren(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        CObject* root = makeRoot();
        CObject* parent = addPlain(root, "parent");
        for (int i = 0; i < n; ++i)
            addPlain(parent, "item");
        // Inside the timed loop, so teardown is measured too and the next iteration builds a new
        // tree.
        CObject::destroy(root);
    }
    // The root and the parent count as well: Arg(8) gives 10 objects per iteration.
    state.SetItemsProcessed(state.iterations() * (n + 2));
}
BENCHMARK(BM_CreateDestroyChildren)->Arg(8)->Arg(64);

static void BM_FindObjectPath(benchmark::State& state)
{
    CObject* root = makeRoot();
    CObject* o = root;
    // Each object goes under the one before, so `o` ends at in-routing, four levels below the
    // root.
    for (const char* name : {"plugin", "modMain", "io-params", "in-routing"})
        o = addPlain(o, name);
    const CString path("plugin.modMain.io-params.in-routing");
    for (auto _ : state)
        benchmark::DoNotOptimize(o->findObject(path));
    CObject::destroy(root);
}
BENCHMARK(BM_FindObjectPath);

static void BM_GetAttrInt(benchmark::State& state)
{
    CObject* root = makeRoot();
    CObject* o = addPlain(root, "o");
    // The value is stored from text once, before the loop, which then times only the integer read.
    zel::CError::logAndRelease(o->setAttribute(CString("value"), CString("12"), true));
    for (auto _ : state)
        benchmark::DoNotOptimize(o->getAttrInt("value"));
    CObject::destroy(root);
}
BENCHMARK(BM_GetAttrInt);
