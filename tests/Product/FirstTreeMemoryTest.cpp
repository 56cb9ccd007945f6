// The first editor tree of a process takes its new pooled memory from the
// reserve that the view's creation had workers fill ahead of it; later
// views fill nothing more. A suite of its own, so that its process has built
// no tree before.

#include "Core/CMemReserve.h"
#include "MainWindowFixture.h"
#include "UI/Windows/CEditorAttach.h"

#include <chrono>
#include <thread>

using namespace zel;
using namespace zel::test;

namespace {

class FirstTreeMemory : public MainWindowTest {};

// The reserve once the fill has ended: its size stops changing.
size_t reserveWhenFilled()
{
    size_t last = CMemReserve::availableBytes();
    for (int i = 0; i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = CMemReserve::availableBytes();
        if (now != 0 && now == last)
            return now;
        last = now;
    }
    return last;
}

constexpr size_t kMiB = size_t(1) << 20;

} // namespace

TEST_F(FirstTreeMemory, TheFirstTreeTakesItsNewPooledMemoryFromTheReserveFilledAtTheViewsCreation)
{
    ASSERT_EQ(CMemReserve::availableBytes(), 0u) << "nothing is filled before a view is made";
    CEditorAttach::prepare(); // the host's createView
    const size_t filled = reserveWhenFilled();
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
