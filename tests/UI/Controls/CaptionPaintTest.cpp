// The caption in a window's paint: its glyph list is built once per
// preparation, however many cells it covers, and a paint that does not
// reach it builds none.

#include "UI/Controls/CCaption.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/BuiltInFont.h"
#include "UI/Windows/PaintFixture.h"

namespace zel::test {
namespace {

inline const CCreatorRecord kCaptionPaintClasses[] = {
    {CCaption::kTag, &CCaption::create, &CCaption::bindClass},
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
};

class CaptionPaintTest : public PaintTest {
protected:
    const char* treeFile() const override { return "CaptionPaint.xml"; }

    void SetUp() override
    {
        registerMissingClasses(kCaptionPaintClasses);
        PaintTest::SetUp();
        label = dynamic_cast<CCaption*>(root->findObject(CString("ui.main-window.label")));
        ASSERT_NE(label, nullptr);
    }

    CCaption* label = nullptr;
};

TEST_F(CaptionPaintTest, AGlyphListIsBuiltOncePerPaintThatReachesTheCaption)
{
    // The first paint found the caption without a font: no glyph list.
    EXPECT_EQ(label->getGlyphLayoutCount(), 0u);
    ASSERT_NE(makeBuiltInFont(sharedObject, "font-base", "base.fnt"), nullptr);
    ASSERT_OK(label->setAttribute(CString("font-name"), CString("shared::font-base")));
    tickAndPaint();
    // One list for the four cells the caption covers.
    EXPECT_EQ(renderedKeys().size(), 4u);
    EXPECT_EQ(label->getGlyphLayoutCount(), 1u);
    EXPECT_FALSE(label->getTitleRun().glyphs.isEmpty());

    // Red's cell lies away from the caption: repainted without it.
    const int redDraws = fill("red")->draws.load();
    fill("red")->setRgb("255 0 0");
    tickAndPaint();
    EXPECT_GT(fill("red")->draws.load(), redDraws);
    EXPECT_EQ(label->getGlyphLayoutCount(), 1u);
}

} // namespace
} // namespace zel::test
