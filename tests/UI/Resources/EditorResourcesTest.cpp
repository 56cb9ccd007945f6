// Deferred decoding of fonts and image sets: while the product defers its
// editor resources, the objects' setters only record their files; the
// editor's attach (loadAll) or the first getter decodes them.

#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/ResourceFixture.h"
#include "support/LogCapture.h"

using namespace zel;
using namespace zel::test;

namespace {

class EditorResources : public ResourceObjectTest {
protected:
    void SetUp() override
    {
        ResourceObjectTest::SetUp();
        wasDeferring_ = CEditorResources::isDeferring();
        set = writeSet("set.is", {0, 1}, {{"A", 1}});
        other = writeSet("other.is", {5}, {{"A", 5}});
        font = writeFont("font.fnt", 11.0);
    }
    void TearDown() override
    {
        if (wasDeferring_)
            CEditorResources::startDeferring();
        else
            CEditorResources::stopDeferring();
        ResourceObjectTest::TearDown();
    }

    std::string set;
    std::string other;
    std::string font;

private:
    bool wasDeferring_ = false;
};

TEST_F(EditorResources, DeferredFontsAndSetsAreDecodedByTheEditorsLoad)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("s", {{"file", set}});
    ASSERT_NE(setObject, nullptr);
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, fontObject));
    EXPECT_EQ(CEditorResources::pendingCount(), before + 2);

    CEditorResources::loadAll(shared);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    ASSERT_NE(setObject->getImageSet(), nullptr);
    EXPECT_EQ(markOf(setObject->getImageSet()->getImage(1)), 1.0);
    ASSERT_NE(fontObject->getStyleFont(CFontObject::Style::kRegular), nullptr);
    EXPECT_EQ(fontObject->getStyleFont(CFontObject::Style::kRegular)->height, 11.0);
}

TEST_F(EditorResources, AGetterDecodesItsOwnObjectOnFirstUse)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* setObject = makeSet("s", {{"file", set}});
    ASSERT_NE(setObject, nullptr);
    EXPECT_EQ(markOf(CImageSetObject::findImage(CString("s"), CString("A"), false)), 1.0);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    // the font's fallback to its regular style decodes too
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", font}}}}, fontObject));
    ASSERT_NE(fontObject->getFont(CFontObject::Style::kBold), nullptr);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
}

TEST_F(EditorResources, AFailedDeferredLoadIsLoggedAndKeepsWhatWasThere)
{
    CImageSetObject* setObject = makeSet("s", {{"file", set}}); // decoded at once
    ASSERT_NE(setObject, nullptr);
    CImageSet* loaded = setObject->getImageSet();
    ASSERT_NE(loaded, nullptr);

    CEditorResources::startDeferring();
    // the setter cannot know yet: the failure comes with the decoding
    EXPECT_OK(setObject->setAttribute("file", CString::fromUtf8(writeTruncated("broken.is", other))));
    CFontObject* fontObject = nullptr;
    ASSERT_OK(makeFont("f", {{"regular", {{"is-font-style", "true"}, {"file", homePath("missing.fnt")}}}},
                       fontObject));
    LogCapture log;
    CEditorResources::loadAll(shared);
    EXPECT_EQ(setObject->getImageSet(), loaded);
    EXPECT_EQ(fontObject->getFont(CFontObject::Style::kRegular), nullptr);
    int named = 0;
    for (const std::string& line : log.texts)
        named += line.find(setObject->getFullName().toStdString()) != std::string::npos ||
                 line.find(fontObject->getFullName().toStdString()) != std::string::npos;
    EXPECT_GE(named, 2) << ::testing::PrintToString(log.texts);
}

TEST_F(EditorResources, ObjectsGoneOrReplacedBeforeTheirLoadLeaveNothingPending)
{
    CEditorResources::startDeferring();
    const int32_t before = CEditorResources::pendingCount();
    CImageSetObject* gone = makeSet("gone", {{"file", set}});
    ASSERT_NE(gone, nullptr);
    CObject::destroy(gone);
    CImageSetObject* replaced = makeSet("replaced", {{"file", set}});
    ASSERT_NE(replaced, nullptr);
    auto* made = new CImageSet();
    made->setImage(7, markedImage(7));
    replaced->setImageSet(made);
    EXPECT_EQ(CEditorResources::pendingCount(), before);
    CEditorResources::loadAll(shared);
    EXPECT_EQ(replaced->getImageSet(), made); // not overwritten by the recorded file
}

} // namespace
