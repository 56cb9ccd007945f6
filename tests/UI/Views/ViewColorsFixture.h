#pragma once
// The view colour tests: the fixture tree "ViewColors.xml" (a palette of a
// few named colours and a small view tree with colour-slot children; the
// tree says what each view shows) loaded as ViewChainTest loads its tree.

#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Views/CViewColorSlot.h"
#include "ViewChainFixture.h"

#include <string>

namespace zel::test {

inline const CCreatorRecord kViewColorClasses[] = {
    {CDynamicColor::kTag, &CDynamicColor::create, &CDynamicColor::bindClass},
    {CViewColorSlot::kTag, &CViewColorSlot::create, &CObject::bindClass},
};

class ViewColorsTest : public ViewChainTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kViewColorClasses);
        ViewChainTest::SetUp();
        palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        ASSERT_NE(palette, nullptr);
    }
    const char* treeFile() const override { return "ViewColors.xml"; }

    // The palette's colour for a full name (the fallback for unknown names).
    const CColor* named(const std::string& name) { return palette->findColor(CString(name.c_str()), 0.0); }
    const CColor* fallback() const { return &palette->getFallbackColor(); }
    // How many log lines contain `text`.
    size_t logLines(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : log.texts)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    CDynamicPalette* palette = nullptr;
};

} // namespace zel::test
