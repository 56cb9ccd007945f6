// The first editor tree of a process takes its new pooled memory from the
// reserve that the view's creation had workers fill ahead of it; later
// views fill nothing more. The first attach and paint change nothing in the
// process's memory map on the host's thread (a worker holding its lock would
// keep the thread waiting). The tests need a process that has built no tree
// before: beside other tests each runs in a process of its own.

#include "Core/CMemReserve.h"
#include "MainWindowFixture.h"
#include "Platform/MemoryMapCalls.h"
#include "support/ChildRun.h"
#include "UI/Windows/CEditorAttach.h"

#include <chrono>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

class FirstTreeMemory : public MainWindowTest {};

constexpr size_t kMiB = size_t(1) << 20;

// The reserve once the fill has added `least` and no slab for a while: a
// slab of a loaded machine may take a long time (at most 10 s waited).
size_t reserveFilledTo(size_t least)
{
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(10);
    size_t last = CMemReserve::availableBytes();
    auto since = steady_clock::now();
    while (steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(milliseconds(10));
        const size_t now = CMemReserve::availableBytes();
        if (now != last) {
            last = now;
            since = steady_clock::now();
        } else if (now >= least && steady_clock::now() - since > milliseconds(300)) {
            break;
        }
    }
    return last;
}

} // namespace

TEST_F(FirstTreeMemory, TheFirstTreeTakesItsNewPooledMemoryFromTheReserveFilledAtTheViewsCreation)
{
    ZEL_RUN_IN_OWN_PROCESS();
    ASSERT_EQ(CMemReserve::availableBytes(), 0u) << "nothing is filled before a view is made";
    CEditorAttach::prepare(); // the host's createView
    const size_t filled = reserveFilledTo(4 * kMiB);
    EXPECT_GE(filled, 4 * kMiB);

    attach();
    const size_t left = CMemReserve::availableBytes();
    EXPECT_LT(left + kMiB, filled) << "the tree took its chunks from the heap";

    // A view made once a tree is built fills nothing more.
    editor.reset();
    CEditorAttach::endPrepare();
    CEditorAttach::prepare();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(CMemReserve::availableBytes(), left);
    CEditorAttach::endPrepare();
}

TEST_F(FirstTreeMemory, TheFirstAttachAndPaintOfAFreshProcessMakeNoMemoryMapCallOnTheHostsThread)
{
    ZEL_RUN_IN_OWN_PROCESS();
    editor = std::make_unique<HeadlessEditor>(desktop, instance->getRoot()); // the host's window
    // A host creates the view and attaches it at once: the workers that
    // prepare memory have barely started.
    CEditorAttach::prepare();
    const uint64_t before = memoryMapCallsOfThisThread();
    ASSERT_OK(editor->attach());
    ASSERT_NE(editor->renderer(), nullptr);
    settle(); // the first frames painted
    EXPECT_GE(editor->renderer()->getPaintCount(), 1);
    EXPECT_EQ(memoryMapCallsOfThisThread() - before, 0u);
    editor.reset();
    CEditorAttach::endPrepare();
}
