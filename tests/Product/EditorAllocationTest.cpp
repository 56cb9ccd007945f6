// The product's open editor allocates nothing from the system heap while it
// idles or repaints, and little while a knob is dragged: counted on the main
// thread, where the editor runs.

#include "MainWindowFixture.h"
#include "UI/Views/CView.h"
#include "support/SystemHeapCounter.h"

using namespace zel;
using namespace zel::test;

namespace {

class EditorAllocation : public MainWindowTest {
protected:
    // Heap calls made on this thread while `work` runs.
    template<typename F> static int64_t heapCallsOf(F&& work)
    {
        SystemHeapCounter::begin();
        work();
        return SystemHeapCounter::end();
    }
};

TEST_F(EditorAllocation, IdleTicksAndFullRepaintsAllocateNothing)
{
    ASSERT_TRUE(SystemHeapCounter::isAvailable());
    attach();
    settle(60); // every timer of the tree has ticked; caches are warm
    auto* window = dynamic_cast<CView*>(find(""));
    ASSERT_NE(window, nullptr);
    auto repaint = [&] {
        window->invalidate();
        settle(1);
    };
    repaint();
    repaint();
    EXPECT_EQ(heapCallsOf([&] { settle(30); }), 0) << "30 idle ticks";
    EXPECT_EQ(heapCallsOf([&] {
                  for (int i = 0; i < 5; ++i)
                      repaint();
              }),
              0)
        << "5 full repaints";
}

TEST_F(EditorAllocation, ADragStepAllocatesAtMostOnce)
{
    attach();
    settle(60);
    const CViewRect r = rect("c.panels.frame-simple-color.eq-knobs.column-lo.knob2.knob-base");
    ASSERT_GT(r.width, 0);
    const CUIPoint from{HeadlessEditor::kHostFrame.x + r.x + r.width / 2,
                        HeadlessEditor::kHostFrame.y + r.y + r.height / 2};
    constexpr int kSteps = 10;
    auto stepTo = [&](int i) {
        desktop.ui.movePointer(CUIPoint{from.x, from.y - i});
        settle(1);
    };
    desktop.ui.movePointer(from);
    desktop.ui.press();
    settle(2);
    // Up and back once: the knob's frames on the way are prepared, the undo
    // group is open.
    for (int i = 1; i <= kSteps; ++i)
        stepTo(i);
    for (int i = kSteps - 1; i >= 0; --i)
        stepTo(i);
    const int64_t calls = heapCallsOf([&] {
        for (int i = 1; i <= kSteps; ++i)
            stepTo(i);
    });
    desktop.ui.release();
    settle();
    EXPECT_LE(calls, kSteps) << "heap calls over " << kSteps << " drag steps";
}

} // namespace
