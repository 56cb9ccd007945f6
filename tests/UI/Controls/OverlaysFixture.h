#pragma once
// The colour fill, the gradient and the spotlight over the frames' tree
// (FramesFixture.h): views made under "ui.main" with the attributes given,
// drawn into test tiles of known content.

#include "FramesFixture.h"

#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CSpotlightBase.h"

#include <array>
#include <string>

namespace zel::test {

inline const CCreatorRecord kOverlayClasses[] = {
    {CColorFill::kTag, &CColorFill::create, &CColorFill::bindClass},
    {CGradientBase::kTag, &CGradientBase::create, &CGradientBase::bindClass},
    {CSpotlightBase::kTag, &CSpotlightBase::create, &CSpotlightBase::bindClass},
};

using CRgba = std::array<uint8_t, 4>;

inline CRgba rgbaAt(const CTestTile& tile, int32_t x, int32_t y)
{
    const uint8_t* p = tile.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

class OverlaysTest : public FramesTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kOverlayClasses);
        FramesTest::SetUp();
    }

    template<typename View>
    View* overlay(const char* name, const Attrs& attrs)
    {
        std::vector<std::pair<std::string, std::string>> all(attrs.begin(), attrs.end());
        auto* v = dynamic_cast<View*>(addView(main, name, all, nullptr, View::kTag));
        EXPECT_NE(v, nullptr) << name;
        return v;
    }
    // The root view as wide as the window, in window pixels.
    void placeRoot(double width, double height)
    {
        main->getArea()->setFrameRect(CViewRect{0, 0, width, height});
    }
};

} // namespace zel::test
