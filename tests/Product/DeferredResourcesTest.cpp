// The module's start-up decodes no font and no image set: the product defers
// them to the first editor's attach, which leaves none undecoded. Beside
// other tests it runs in a process of its own, whose first editor it is.

#include "MainWindowFixture.h"
#include "UI/Resources/CEditorResources.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ChildRun.h"

using namespace zel;
using namespace zel::test;

namespace {

void collect(CObject* object, std::vector<CFontObject*>& fonts, std::vector<CImageSetObject*>& sets)
{
    if (auto* font = dynamic_cast<CFontObject*>(object))
        fonts.push_back(font);
    if (auto* set = dynamic_cast<CImageSetObject*>(object))
        sets.push_back(set);
    for (CObject* child : object->getChildren())
        collect(child, fonts, sets);
}

} // namespace

TEST_F(MainWindowTest, TheProductDefersItsFontsAndImageSetsToTheFirstEditor)
{
    ZEL_RUN_IN_OWN_PROCESS();
    EXPECT_TRUE(CEditorResources::isDeferring());
    attach();
    EXPECT_EQ(CEditorResources::pendingCount(), 0);
    std::vector<CFontObject*> fonts;
    std::vector<CImageSetObject*> sets;
    collect(CObject::getSharedObject(), fonts, sets);
    EXPECT_GE(fonts.size(), 5u);
    EXPECT_GE(sets.size(), 20u);
    for (CFontObject* font : fonts)
        EXPECT_NE(font->getStyleFont(CFontObject::Style::kRegular), nullptr) << font->getFullName().toStdString();
    for (CImageSetObject* set : sets)
        EXPECT_NE(set->getImageSet(), nullptr) << set->getFullName().toStdString();
}
