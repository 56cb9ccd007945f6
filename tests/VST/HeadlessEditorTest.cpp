// The headless harness attaches the editor through the same function as the
// view inside a host: the same tree, inputs and first paint, without the
// SDK's view, the run loop or the windowing of the plug-in.
#include "Core/CObject.h"
#include "VST/EditorFixture.h"
#include "support/HeadlessEditor.h"

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

TEST_F(EditorTest, TheHeadlessHarnessAttachesAsTheViewDoes)
{
    HeadlessEditor harness(desktop, effect->getRoot());
    const uint32_t clientsBefore = baseConnector()->clientCount();
    ASSERT_OK(harness.attach());
    ASSERT_TRUE(harness.attached());
    CObject* uiRoot = harness.uiRoot();
    EXPECT_EQ(uiRoot->getAttrInt(zel::CString("IsVST3")), 1);
    EXPECT_EQ(uiRoot->getAttrPtr(zel::CString("BaseConnectorRootPtr")), effect->getRoot());
    EXPECT_EQ(uiRoot->getAttrPtr(zel::CString("ParentWindow")), reinterpret_cast<void*>(uintptr_t(harness.hostWindow)));
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore + 1);
    ASSERT_NE(harness.renderer(), nullptr);
    EXPECT_EQ(harness.renderer()->getHostParentView(), harness.hostWindow);

    desktop.pumpTicks(2);
    const CHeadlessPlatformUI::CFramebuffer fb = harness.framebuffer();
    ASSERT_EQ(fb.width, 542);
    ASSERT_EQ(fb.height, 208);
    const uint8_t* title = fb.pixels + size_t(10) * size_t(fb.stride) + 10 * 4;
    EXPECT_EQ((CRgb{title[0], title[1], title[2]}), (CRgb{200, 120, 40}));

    harness.detach();
    EXPECT_FALSE(harness.attached());
    EXPECT_EQ(baseConnector()->clientCount(), clientsBefore);
}

TEST_F(EditorTest, TheHeadlessHarnessReportsWhatTheViewRefuses)
{
    HeadlessEditor harness(desktop, effect->getRoot());
    // A tree without a window renderer: no error, nothing attached.
    ASSERT_OK(harness.attach((std::string(ZEL_TEST_TREES) + "/EditorNoRenderer.xml").c_str()));
    EXPECT_FALSE(harness.attached());
    EXPECT_EQ(harness.renderer(), nullptr);
    // A tree that is not there: the loader's error.
    CError* err = harness.attach("NoSuchTree.xml");
    EXPECT_NE(err, nullptr);
    CError::release(err);
    EXPECT_FALSE(harness.attached());
}
