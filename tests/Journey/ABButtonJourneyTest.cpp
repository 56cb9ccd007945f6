// The title bar's A/B button as drawn, in several colour schemes: the
// active side's letter is drawn in the "Selection" colour on a ground of
// its own, the other letter in the button's text colour, so the side reads
// at a glance; the button lights up under the pointer as its title-bar
// neighbours do.

#include "Journey/JourneyHarness.h"

#include "Core/CObject.h"
#include "Graphics/CColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CViewBaseState.h"
#include "support/PictureMeasure.h"

#include <cmath>
#include <string>

using namespace zel;
using namespace zel::test;
using namespace zel::test::journey;

namespace {

constexpr char kSchemeSelector[] = ".c.settings.colors.selector";
const std::string kAb = "window-title.ab";
const std::string kAbCopy = "window-title.ab-copy";

// One letter as drawn: the ground most of the middle of its half shows and
// the pixel that stands out most from it (the core of the letter's strokes).
struct CLetterLook {
    CRgb ground;
    CRgb ink;
};

class ABButtonJourney : public JourneyTest {
protected:
    void TearDown() override
    {
        if (editor().isOpen()) {
            if (isB())
                editor().click(editor().centre(kAb));
            chooseScheme(kDefaultScheme);
        }
        JourneyTest::TearDown();
    }

    bool isB() const
    {
        auto* v = editor().find<CViewBaseState>(kAb);
        return v != nullptr && v->isStateSet(CString("b-state"));
    }
    bool chooseScheme(const std::string& name)
    {
        const std::string info = editor().openWindow(kInfoTitle, "window-title.settings");
        if (info.empty())
            return false;
        const bool chosen = editor().choosePopupItem(editor().openPopup(info + kSchemeSelector), name);
        return editor().closeWithTitleBar(info) && chosen;
    }
    // The colour's full tone in the scheme in use.
    CRgb tone(const char* name) const
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(editor().view()->getUIRoot()->findObject(CString("ui.palette")));
        const CColor* color = palette != nullptr ? palette->findColor(CString(name), 0.0) : nullptr;
        if (color == nullptr || color->shades() == nullptr)
            return {-1, -1, -1};
        const CColor::Shade& s = color->shades()[CColor::kShadeCount - 1];
        return {s.red, s.green, s.blue};
    }

    // The letter in the middle of its half: a box of 10 x 12 points, inside
    // the ground drawn under an active letter (14 x 16 points).
    CLetterLook letterLook(const CJourneyEditor::CPicture& picture, const std::string& half) const
    {
        const CPictureMeasure measure(picture.rgb, picture.width, picture.height);
        const CUIPoint c = editor().centre(half);
        const CUIRect origin = CPlatformUI::instance().rectOnScreen(editor().renderer()->getContentView());
        const int x = int(std::lround(c.x - origin.x)), y = int(std::lround(c.y - origin.y));
        const CPictureMeasure::CBox box{x - 5, y - 6, x + 5, y + 6};
        CLetterLook look;
        look.ground = measure.ground(box);
        look.ink = measure.glyph(box, look.ground);
        return look;
    }

    static constexpr char kDefaultScheme[] = "Gray";

    // Each side: the active letter's strokes are the Selection colour and
    // stand out from the ground drawn under them; the other letter's are
    // the button's text colour on the button's face; the letters differ.
    void expectTheSidesReadApart(const std::string& scheme)
    {
        const CRgb selection = tone("Selection");
        const CRgb text = tone("ButtonABText");
        for (const bool sideB : {false, true}) {
            SCOPED_TRACE(sideB ? "side B" : "side A");
            if (isB() != sideB)
                editor().click(editor().centre(kAb));
            editor().park();
            editor().settle(8);
            ASSERT_EQ(isB(), sideB);
            const CJourneyEditor::CPicture picture = editor().picture();
            editor().savePicture("ab-" + scheme + (sideB ? "-b" : "-a"));
            const CLetterLook on = letterLook(picture, kAb + (sideB ? ".labels.b" : ".labels.a"));
            const CLetterLook off = letterLook(picture, kAb + (sideB ? ".labels.a" : ".labels.b"));
            EXPECT_LE(channelDistance(on.ink, selection), 24) << "active letter " << on.ink << ", Selection "
                                                              << selection;
            EXPECT_GE(contrastRatio(on.ink, on.ground), 3.0) << on.ink << " on " << on.ground;
            EXPECT_LE(channelDistance(off.ink, text), 24) << "other letter " << off.ink << ", text " << text;
            EXPECT_GE(contrastRatio(off.ink, off.ground), 3.0) << off.ink << " on " << off.ground;
            EXPECT_GE(channelDistance(on.ink, off.ink), 48) << "the letters look alike: " << on.ink << " " << off.ink;
        }
    }
    // Under the pointer the button's face lights up, as the copy button's
    // beside it does; the look goes when the pointer leaves.
    void expectTheHoverLook(const std::string& scheme)
    {
        for (const std::string& button : {kAbCopy, kAb}) {
            SCOPED_TRACE(button);
            editor().park();
            editor().settle(8);
            const CJourneyEditor::CPicture away = editor().picture();
            editor().moveTo(editor().at(button, 3, 3));
            editor().settle(8);
            const CJourneyEditor::CPicture over = editor().picture();
            editor().savePicture("hover-" + scheme + "-" + button.substr(button.rfind('.') + 1));
            const CViewRect r = editor().rect(button);
            EXPECT_GT(editor().changedPixels(away, over, r) / (r.width * r.height), 0.5) << "no hover look";
            editor().park();
            editor().settle(8);
            EXPECT_EQ(editor().changedPixels(away, editor().picture(), r), 0) << "the hover look stays";
        }
    }
};

// In a mid grey, a light and a dark scheme.
TEST_F(ABButtonJourney, TheSidesReadApartAndTheButtonHoversInEachScheme)
{
    for (const char* scheme : {"Gray", "Beige", "Black"}) {
        SCOPED_TRACE(scheme);
        ASSERT_TRUE(chooseScheme(scheme));
        expectTheSidesReadApart(scheme);
        expectTheHoverLook(scheme);
    }
}

} // namespace
