// Named-event dispatch: raising on a sender nobody listens to (one map
// lookup), and same-thread delivery to one and to eight listeners through the
// sender's reusable queue.

#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

#include <benchmark/benchmark.h>

using namespace zel;

namespace {

class CBenchListener : public CObject {
public:
    int calls = 0;
    CError* onHear(CAttrMap&)
    {
        ++calls;
        return nullptr;
    }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CBenchListener, "hear", onHear);
    }
    static CObject* create() { return new CBenchListener(); }
};

const CCreatorRecord kClasses[] = {
    {"bench:listener", &CBenchListener::create, &CBenchListener::bindClass},
    {"", nullptr, nullptr},
};

// root (its own thread context) > src and n listeners of src's "go".
struct Tree {
    explicit Tree(int listeners)
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            CError::logAndRelease(CClassRegistry::instance().registerCreators(kClasses));
        }
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        root->startEventContext(nullptr);
        CError::logAndRelease(root->addChild(&src, "core:object", "src", false));
        for (int i = 0; i < listeners; ++i) {
            CObject* l = nullptr;
            CError::logAndRelease(root->addChild(&l, "bench:listener", "l", false));
            l->listenObject("src", "go", "hear");
        }
    }
    ~Tree() { CObject::destroy(root); }

    CObject* root = nullptr;
    CObject* src = nullptr;
};

void raise(benchmark::State& state)
{
    Tree tree(int(state.range(0)));
    CAttrMap args;
    for (auto _ : state)
        CError::logAndRelease(tree.src->raiseEvent("go", args));
}

} // namespace

BENCHMARK(raise)->Arg(0)->Arg(1)->Arg(8);
