// Loading compiled product data: a tree read in place (as a built-in
// resource is) against the same tree read by copying (as a file is), and
// instantiating a run-time template of it.
#include "Core/CCompiledTree.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using zel::CCompiledTree;
using zel::CObject;

namespace {

// An editor-sized tree: `groups` objects of 20 children with 6 attributes
// each, and one template holding a group.
std::vector<uint8_t> makeTree(int groups)
{
    CCompiledTree::Element group;
    for (int c = 0; c < 20; ++c) {
        CCompiledTree::Element leaf;
        // Values are the product of the two indices, so they repeat across leaves: leaf 3 holds 0,
        // 3, 6, 9, 12 and 15, while leaf 0 holds six zeros.
        for (int a = 0; a < 6; ++a)
            leaf.attributes.push_back({"attr-" + std::to_string(a), std::to_string(c * a)});
        group.children.push_back({"core:object", "leaf" + std::to_string(c), leaf});
    }
    CCompiledTree tree;
    for (int g = 0; g < groups; ++g)
        tree.root.children.push_back({"core:object", "group" + std::to_string(g), group});
    // A copy taken after the loop, so marking it as a template leaves the plain groups as they
    // were.
    CCompiledTree::Element body = group;
    body.isTemplate = true;
    body.classTag = "core:object";
    tree.root.children.push_back({CCompiledTree::kTemplateTag, "t", body});
    std::vector<uint8_t> bytes;
    zel::CError::release(tree.write(bytes));
    return bytes;
}

// Holds the shared object for the length of a benchmark; declared first there, it outlives the
// trees loaded after it.
struct Trees {
    Trees()
    {
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
    }
    ~Trees()
    {
        // Cleared before the object is destroyed, so the shared pointer never refers to a dead
        // object.
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }
    CObject* shared;
};

// Times the creation of a root with its notify server plus the load; only the root's destruction
// is left out. The bytes are built once and outlive every root, which reading in place depends on.
void load(benchmark::State& state, bool inPlace)
{
    Trees trees;
    const std::vector<uint8_t> bytes = makeTree(int(state.range(0)));
    for (auto _ : state) {
        CObject* root = CObject::createPlain();
        root->makeRoot(new zel::CNotifyServer());
        zel::CError::release(
            CObject::loadCompiledData(root, "bench", bytes.data(), bytes.size(), inPlace, /*runInit=*/false));
        state.PauseTiming();
        CObject::destroy(root);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_LoadInPlace(benchmark::State& state)
{
    load(state, true);
}
// With 10 groups the tree has 200 leaves and 1,200 attributes, plus 20 leaves and 120 attributes
// in the template.
BENCHMARK(BM_LoadInPlace)->Arg(10)->Arg(100);

void BM_LoadCopied(benchmark::State& state)
{
    load(state, false);
}
BENCHMARK(BM_LoadCopied)->Arg(10)->Arg(100);

void BM_CreateFromTemplate(benchmark::State& state)
{
    Trees trees;
    const std::vector<uint8_t> bytes = makeTree(1);
    CObject* root = CObject::createPlain();
    root->makeRoot(new zel::CNotifyServer());
    // Loaded once, outside the timed loop, so that only the instantiation of "t" is measured.
    zel::CError::release(
        CObject::loadCompiledData(root, "bench", bytes.data(), bytes.size(), /*inPlace=*/true, /*runInit=*/false));
    for (auto _ : state) {
        CObject* made = nullptr;
        zel::CError::release(root->createChild(&made, "t", "inst", true, nullptr, nullptr));
        state.PauseTiming();
        // Destroyed on each pass, so the root doesn't gather instances and the name "inst" is free
        // again.
        CObject::destroy(made);
        state.ResumeTiming();
    }
    // Goes before the bytes it was loaded from in place and before the shared object, both
    // released at the end of the scope.
    CObject::destroy(root);
}
BENCHMARK(BM_CreateFromTemplate);

} // namespace
