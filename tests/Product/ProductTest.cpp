#include "ZdrProduct.h"

#include "Audio/Viz/CVizExportTable.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageResizerPool.h"
#include "UI/CFileDialog.h"
#include "UI/CListItemText.h"
#include "fft/CpuDispatch.h"
#include "support/ChildRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(Product, BuildArgumentsTellTheTruthAboutThisBuild)
{
    CStringMap args = parseKeyValueString(productDefinition().buildArguments);
    ASSERT_NE(args.lookup(CString("_build-plat")), nullptr);
    EXPECT_EQ(args.lookup(CString("_build-plat"))->toStdString(), "gcc-linux64");
    EXPECT_EQ(args.lookup(CString("_build-arch-list"))->toStdString(), "x86_64");
    EXPECT_EQ(args.lookup(CString("_plugin-format"))->toStdString(), "VST3");
    EXPECT_EQ(args.lookup(CString("_is-release-version"))->toStdString(), "true");
    EXPECT_TRUE(args.lookup(CString("_bundle-id"))->endsWith(CString(".audio-plugins.VST3.ZDR330")));

    // the parse rules the literal relies on
    CStringMap edge = parseKeyValueString("k;a=b=c;=x;;r=1;r=2");
    EXPECT_TRUE(edge.lookup(CString("k"))->isEmpty());
    EXPECT_EQ(edge.lookup(CString("a"))->toStdString(), "b");
    EXPECT_EQ(edge.lookup(CString(""))->toStdString(), "x");
    EXPECT_EQ(edge.lookup(CString("r"))->toStdString(), "2");
    EXPECT_EQ(edge.count(), 4u);
}

TEST(Product, IdentityAndTables)
{
    const CProductDefinition& p = productDefinition();
    EXPECT_STREQ(p.vendor, "Kestrelin");
    EXPECT_STREQ(p.group, "Audio Plug-Ins");
    EXPECT_STREQ(p.product, "ZDR-330");
    EXPECT_STREQ(p.format, "VST3");
    EXPECT_STREQ(p.sharedDataName, "SharedData.xml");
    // eight tables, each sorted by tag and ended by a record without a
    // create function
    int tables = 0;
    for (const CCreatorRecord* const* t = p.creatorTables; *t != nullptr; ++t, ++tables) {
        const CCreatorRecord* r = *t;
        for (; r->create != nullptr; ++r)
            if (r[1].create != nullptr) {
                EXPECT_LT(CString::compare(CString(r->tag), CString(r[1].tag)), 0) << r->tag;
            }
    }
    EXPECT_EQ(tables, 8);
}

// Beside other tests in a process of its own: their editors need the
// services this test ends.
TEST(Product, ProcessServicesComeAndGo)
{
    ZEL_RUN_IN_OWN_PROCESS();
    for (const CProcessService* s = productServices(); s->startup != nullptr; ++s)
        s->startup();
    ASSERT_NE(CFileDialog::instance(), nullptr);
    EXPECT_EQ(CFileDialog::instance()->defaultFolder(), ".");
    EXPECT_OK(CFileDialog::instance()->clearGlobalObjectField(CString("x")));
    EXPECT_FALSE(CFileDialog::instance()->hasPendingDialog());

    struct Case {
        const char* text;
        bool selectable;
    } cases[] = {{"Preset 1", true}, {"[IMG=is.button#HR:Action]", false}, {"[N/A] Bank", false},
                 {"[N/A]", false}, {"x [N/A]", true}, {"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isSelectableListItem(CString(c.text)), c.selectable) << c.text;

    // A scaled copy leaves a resampler state in the pool until shutdown.
    {
        CImageLayer layer;
        const uint8_t pixels[4] = {1, 2, 3, 4};
        layer.pixels.assign(pixels, 4);
        CImageLayer::Properties p;
        p.width = p.height = 2;
        p.scale = 2.0;
        layer.setProperties(p);
        ASSERT_NE(layer.getScaled(1.0), nullptr);
    }
    EXPECT_GE(imageResizerPool.count(), 1);

    for (const CProcessService* s = productServices(); s->startup != nullptr; ++s)
        if (s->shutdown)
            s->shutdown();
    EXPECT_EQ(CFileDialog::instance(), nullptr);
    EXPECT_EQ(vizExportTablePointer(), nullptr);
    EXPECT_EQ(imageResizerPool.count(), 0);
}

TEST(Product, ProcessorLevelIsChosenOnce)
{
    int32_t status = cpuInit();
    EXPECT_TRUE(status == 0 || status == 20 || status == 36) << status;
    // every x86-64 machine this builds for has at least SSE3
    EXPECT_GE(cpuLevel(), 1);
    EXPECT_LE(cpuLevel(), 4);
}

} // namespace

namespace {

TEST(Application, SharedObjectAndRoots)
{
    using zel::CApplication;
    using zel::CObject;
    // A suite that ran before in this process may have left the process's
    // shared object: it is set aside for the test and put back after.
    struct CSetAside {
        CObject* before = CObject::getSharedObject();
        CSetAside() { CObject::setSharedObject(nullptr); }
        ~CSetAside() { CObject::setSharedObject(before); }
    } setAside;
    ASSERT_EQ(CObject::getSharedObject(), nullptr);

    CObject* root = nullptr;
    ASSERT_ERROR(CApplication::initRootObject(&root, zel::CString::empty()), "No shared object created.");
    EXPECT_EQ(root, nullptr);

    EXPECT_OK(CApplication::initSharedObject(zel::CString::empty()));
    CObject* shared = CObject::getSharedObject();
    ASSERT_NE(shared, nullptr);
    ASSERT_ERROR(CApplication::initSharedObject(zel::CString::empty()), "Shared object already exists.");
    EXPECT_EQ(CObject::getSharedObject(), shared);

    ASSERT_OK(CApplication::initRootObject(&root, zel::CString::empty()));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getNotifyServerId(), 0u);
    CObject* second = nullptr;
    ASSERT_OK(CApplication::initRootObject(&second, zel::CString::empty()));
    EXPECT_NE(second->getNotifyServerId(), root->getNotifyServerId());

    // a root whose tree cannot be loaded is destroyed and not handed out
    CObject* failed = nullptr;
    EXPECT_ANY_ERROR(CApplication::initRootObject(&failed, zel::CString("NoSuchTree.xml")));
    EXPECT_EQ(failed, nullptr);

    CObject::destroy(second);
    CObject::destroy(root);
    CObject::destroy(shared);
    CObject::setSharedObject(nullptr);
}

} // namespace
