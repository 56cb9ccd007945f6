#include "UI/Views/CViewArea.h"
#include "support/LogCapture.h"
#include "support/RecordingViewAreaHandler.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zel;
using namespace zel::test;
using Var = CViewArea::Var;

namespace {

// A root area with children, each with its recording handler.
class AreaTree : public ::testing::Test {
protected:
    CViewArea* add(CViewArea* parent, const char* name,
                   CViewArea::Scrolling scrolling = CViewArea::Scrolling::Fixed)
    {
        handlers.push_back(std::make_unique<RecordingViewAreaHandler>(name));
        areas.push_back(std::make_unique<CViewArea>(handlers.back().get(), parent, scrolling));
        return areas.back().get();
    }
    void TearDown() override
    {
        while (!areas.empty()) // children before their parents
            areas.pop_back();
    }

    std::vector<std::unique_ptr<RecordingViewAreaHandler>> handlers;
    std::vector<std::unique_ptr<CViewArea>> areas;
};

TEST_F(AreaTree, FrameAndClipRectanglesStartEmptyAndKeepWhatTheDriverStores)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* child = add(root, "child");
    EXPECT_EQ(child->getFrameRect(), CViewRect{});
    EXPECT_EQ(child->getClipRect(), CViewRect{});
    child->setFrameRect({1, 2, 30, 40});
    child->setClipRect({1, 2, 20, 40});
    EXPECT_EQ(child->getFrameRect(), (CViewRect{1, 2, 30, 40}));
    EXPECT_EQ(child->getClipRect(), (CViewRect{1, 2, 20, 40}));
    EXPECT_EQ(child->getRoot(), root);
    EXPECT_EQ(child->getParent(), root);
}

TEST_F(AreaTree, HidingAnAreaHidesItsSubtreeAndShowingRestoresEachChildsOwnVisibility)
{
    CViewArea* root = add(nullptr, "root");
    CViewArea* a = add(root, "a");
    CViewArea* b = add(a, "b");
    CViewArea* c = add(a, "c");
    c->setVisible(false);
    a->setVisible(false);
    EXPECT_FALSE(a->getEffectiveVisibility());
    EXPECT_FALSE(b->getEffectiveVisibility());
    EXPECT_FALSE(c->getEffectiveVisibility());
    CViewArea* late = add(a, "late"); // inherits the parent's effective visibility
    EXPECT_FALSE(late->getEffectiveVisibility());
    EXPECT_TRUE(late->getOwnVisibility());
    a->setVisible(true);
    EXPECT_TRUE(a->getEffectiveVisibility());
    EXPECT_TRUE(b->getEffectiveVisibility());
    EXPECT_FALSE(c->getEffectiveVisibility());
    EXPECT_TRUE(late->getEffectiveVisibility());
    root->setVisible(false); // the root ignores it
    EXPECT_TRUE(root->getEffectiveVisibility());
    EXPECT_TRUE(root->getOwnVisibility());
}

} // namespace
