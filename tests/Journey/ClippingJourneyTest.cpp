// What the editor shows whole, read from the windows' pixels at content
// scale 1 and 2: the items of the oversampling list, long names in the
// preset lists inside their margins, the multi-change panel of an Alt-drag
// above its knob, and the band knobs' zero hairline.
#include "Journey/JourneyHarness.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

const std::string kOversampling = "window-title.quality-selector";
// The control array's button that opens the list.
const std::string kOversamplingButton = kOversampling + ".object0.button";
const std::string kQuick = "window-title.button-popup-presets-quick";
const std::string kManagerButton = "window-title.button-popup-presets-main";
const std::string kPopupList = ".main-frame.list";
// How far a text's ink stays from its list's edges, in points.
constexpr double kMargin = 3.0;
// A pixel this far (sum of the channels' differences) from a band's
// ground is ink.
constexpr int kInkDistance = 60;

using CPicture = CJourneyEditor::CPicture;

// The ink of a band of a window's picture: its leftmost and rightmost
// columns, in screen points.
struct CInk {
    bool found = false;
    double left = 0.0;
    double right = 0.0;
};

class ClippingJourney : public JourneyTest {
protected:
    int32_t rgbAt(const CPicture& p, int32_t x, int32_t y) const
    {
        const size_t i = (size_t(y) * size_t(p.width) + size_t(x)) * 3;
        return (int32_t(p.rgb[i]) << 16) | (int32_t(p.rgb[i + 1]) << 8) | p.rgb[i + 2];
    }
    static int distance(int32_t a, int32_t b)
    {
        int d = 0;
        for (int shift : {0, 8, 16})
            d += std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF));
        return d;
    }
    // The device pixels of a screen rectangle in the picture of `window`.
    struct CSpan {
        int32_t x0, y0, x1, y1;
    };
    CSpan pixelsOf(const CPicture& p, const CViewRect& r, const std::string& window) const
    {
        const CViewRect origin = editor().rect(window);
        const double s = editor().contentScale();
        return {std::max(0, int32_t(std::lround((r.x - origin.x) * s))),
                std::max(0, int32_t(std::lround((r.y - origin.y) * s))),
                std::min(p.width, int32_t(std::lround((r.x + r.width - origin.x) * s))),
                std::min(p.height, int32_t(std::lround((r.y + r.height - origin.y) * s)))};
    }
    // The pixels of a band that differ clearly from its most common colour.
    CInk inkIn(const CPicture& p, const CViewRect& band, const std::string& window) const
    {
        const CSpan span = pixelsOf(p, band, window);
        std::map<int32_t, int> counts;
        for (int32_t y = span.y0; y < span.y1; ++y)
            for (int32_t x = span.x0; x < span.x1; ++x)
                ++counts[rgbAt(p, x, y)];
        if (counts.empty())
            return {};
        const int32_t ground =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
                ->first;
        int32_t left = span.x1, right = -1;
        for (int32_t y = span.y0; y < span.y1; ++y)
            for (int32_t x = span.x0; x < span.x1; ++x)
                if (distance(rgbAt(p, x, y), ground) > kInkDistance) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        if (right < 0)
            return {};
        const double s = editor().contentScale();
        const double originX = editor().rect(window).x;
        return {true, originX + left / s, originX + (right + 1) / s};
    }
    // Every row of the list at `list` (in the window at `window`) shows its
    // ink at least kMargin inside the list's left and right edges; the row
    // `only` alone when it is not -1.
    void expectRowsInsideMargins(const std::string& window, const std::string& list, int32_t only = -1) const
    {
        auto* view = editor().find<CTextView>(list);
        ASSERT_NE(view, nullptr) << list;
        CViewRect r = editor().rect(list);
        // A scrolled list's rows end at its scroller.
        auto* scroller = editor().find<CView>(list + ".scroller-v");
        if (scroller != nullptr && scroller->isEffectivelyVisible())
            r.width = editor().rect(list + ".scroller-v").x - r.x;
        const CPicture picture = editor().picture(window);
        const double s = editor().contentScale();
        const CTextWrapper* wrapper = view->getWrapper();
        ASSERT_GT(wrapper->getParagraphCount(), 0);
        for (int32_t i = 0; i < wrapper->getParagraphCount(); ++i) {
            if (only >= 0 && i != only)
                continue;
            const CTextWrapper::CParagraph& row = wrapper->getParagraph(i);
            SCOPED_TRACE(row.text.toStdString());
            const CInk ink = inkIn(picture, CViewRect{r.x, r.y + row.top / s, r.width, row.height / s}, window);
            ASSERT_TRUE(ink.found);
            EXPECT_GE(ink.left - r.x, kMargin);
            EXPECT_GE(r.x + r.width - ink.right, kMargin);
        }
    }
    void closeWithEscape(const std::string& popup)
    {
        editor().key(PrivateKey::kEscape);
        editor().settle(12);
        auto* window = editor().find<CWindowRenderer>(popup + ".window-renderer");
        EXPECT_TRUE(window == nullptr || !window->isOpen()) << popup;
    }

    // --- the rows, at the suite's scale

    void oversamplingListShowsEachItemWhole()
    {
        editor().click(editor().centre(kOversampling));
        editor().settle(12);
        const std::string popup = editor().popupOpenedBy(kOversamplingButton);
        ASSERT_NE(editor().find(popup), nullptr);
        auto* list = editor().find<CTextView>(popup + kPopupList);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getWrapper()->getParagraph(0).text.toStdString(), "Auto");
        editor().savePicture("oversampling-list-" + std::to_string(int(editor().contentScale())) + "x", popup);
        expectRowsInsideMargins(popup, popup + kPopupList);
        closeWithEscape(popup);
        editor().park();
    }

    void presetNamesKeepTheirListsMargins()
    {
        // The quick menu's factory programs.
        editor().moveTo(editor().centre(kQuick));
        editor().press();
        editor().settle(12);
        editor().release();
        editor().settle();
        const std::string banks = editor().popupOpenedBy(kQuick);
        ASSERT_NE(editor().find(banks), nullptr);
        editor().click(editor().popupRow(banks, 1)); // "Factory ROM"
        editor().settle(12);
        const std::string programs = editor().popupOpenedBy(banks + kPopupList);
        ASSERT_NE(editor().find(programs), nullptr);
        expectRowsInsideMargins(programs, programs + kPopupList);
        closeWithEscape(programs);
        closeWithEscape(banks);

        // The preset manager's bank list, with a bank named longer than the
        // list is wide.
        editor().click(editor().centre(kManagerButton));
        editor().settle(30);
        const std::string manager = editor().popupOpenedBy(kManagerButton);
        ASSERT_NE(editor().find(manager), nullptr);
        editor().click(editor().centre(manager + ".c.banks.buttons.add"));
        editor().settle(20);
        editor().type("A Bank Named Longer Than Its List Is Wide");
        editor().key(PrivateKey::kEnter);
        editor().settle(12);
        const std::string banksList = manager + ".c.banks.frame.list";
        auto* list = editor().find<CTextView>(banksList);
        ASSERT_NE(list, nullptr);
        const int32_t added = list->getWrapper()->selectedParagraph;
        ASSERT_GE(added, 2);
        editor().savePicture("long-bank-name-" + std::to_string(int(editor().contentScale())) + "x", manager);
        expectRowsInsideMargins(manager, banksList, added);
        // The bank goes again: Delete, and Yes to the question.
        const std::string remove = manager + ".c.banks.buttons.delete";
        editor().click(editor().centre(remove));
        editor().settle(12);
        const std::string question = editor().popupOpenedBy(remove);
        ASSERT_NE(editor().find(question), nullptr);
        editor().click(editor().centre(question + ".c.buttons.yes"));
        editor().settle(12);
        EXPECT_EQ(list->getWrapper()->getParagraphCount(), added);
        auto* window = editor().find<CWindowRenderer>(manager + ".window-renderer");
        ASSERT_NE(window, nullptr);
        ASSERT_OK(window->runEvent(CString("close-window")));
        editor().settle(12);
        editor().park();
    }

    void altDragShowsTheMultiChangePanelWhole()
    {
        const std::string knob = paths::bandGroup("column-lo") + ".knob-base";
        const std::string panel = knob + ".multichange-display";
        const uint32_t lo = uint32_t(host().paramId("Lo"));
        const double start = host().normalized(lo);
        const CPicture before = editor().picture();
        editor().holdModifiers(ModifierKey::kAlt);
        editor().moveTo(editor().centre(knob));
        editor().press();
        editor().settle(2);
        editor().moveTo(editor().at(knob, 44, 38));
        editor().settle(12);
        const CPicture during = editor().picture();
        const CViewRect full = editor().rect(panel);
        const CViewRect shown = editor().shownRect(panel);
        // Each group's row keeps the panel's margin (the band leaves out the
        // panel's edge).
        CObject* items = editor().find(panel + ".items");
        ASSERT_NE(items, nullptr);
        EXPECT_GT(items->getChildCount(), 0);
        // The rows share a name: each one's place from its own area, against
        // the first's.
        const CViewRect first = editor().rect(panel + ".items.item");
        auto* firstView = dynamic_cast<CViewBasePlacement*>(items->getChild(0));
        ASSERT_NE(firstView, nullptr);
        const double s = editor().contentScale();
        for (int32_t i = 0; i < items->getChildCount(); ++i) {
            auto* view = dynamic_cast<CViewBasePlacement*>(items->getChild(i));
            ASSERT_NE(view, nullptr);
            using Var = CViewArea::Var;
            const CViewRect row{first.x,
                                first.y + (view->getArea()->value(Var::y) - firstView->getArea()->value(Var::y)) / s,
                                first.width, view->getArea()->value(Var::height) / s};
            const CInk ink = inkIn(during, CViewRect{full.x + 1.5, row.y, full.width - 3.0, row.height}, "");
            SCOPED_TRACE(i);
            ASSERT_TRUE(ink.found);
            EXPECT_GE(ink.left - full.x, kMargin);
            EXPECT_GE(full.x + full.width - ink.right, kMargin);
        }
        editor().savePicture("multichange-" + std::to_string(int(editor().contentScale())) + "x");
        editor().release();
        editor().holdModifiers(0);
        editor().settle(12);
        editor().park();
        host().takeEdits();
        host().automate(lo, start);
        host().process();
        editor().settle();

        // Above the knob (50 points, or 62 clear of the knob's labels),
        // drawn whole: every quarter of it changed.
        EXPECT_LE(full.y, editor().rect(knob).y - 50.0);
        EXPECT_GT(full.height, 20.0);
        EXPECT_NEAR(shown.x, full.x, 0.01);
        EXPECT_NEAR(shown.y, full.y, 0.01);
        EXPECT_NEAR(shown.width, full.width, 0.01);
        EXPECT_NEAR(shown.height, full.height, 0.01);
        for (int quarter = 0; quarter < 4; ++quarter) {
            SCOPED_TRACE(quarter);
            const CViewRect band{full.x, full.y + full.height * quarter / 4, full.width, full.height / 4};
            EXPECT_GT(editor().changedPixels(before, during, band), int(band.width * band.height / 8));
        }
    }

    // The pixels of a small square around `p` that differ from those of the
    // square mirrored about the vertical line at `axisX`.
    int asymmetry(const CPicture& picture, const CUIPoint& p, double axisX, double half) const
    {
        const CSpan span = pixelsOf(picture, CViewRect{p.x - half, p.y - half, 2 * half, 2 * half}, "");
        const CViewRect origin = editor().rect("");
        const double s = editor().contentScale();
        // Column x mirrors to 2 * axis - 1 - x in device pixels.
        const int32_t axis2 = int32_t(std::lround(2 * (axisX - origin.x) * s));
        int differing = 0;
        for (int32_t y = span.y0; y < span.y1; ++y)
            for (int32_t x = span.x0; x < span.x1; ++x) {
                const int32_t mx = axis2 - 1 - x;
                if (mx >= 0 && mx < picture.width && distance(rgbAt(picture, x, y), rgbAt(picture, mx, y)) > kInkDistance)
                    ++differing;
            }
        return differing;
    }

    void zeroHairlineShowsWhereZeroDecibelsIs()
    {
        struct Row {
            const char* title;
            std::string group;
            bool hasHairline; // 0 dB between the ends, away from the middle
        } rows[] = {{"Lo", paths::bandGroup("column-lo"), true},
                    {"Mid", paths::bandGroup("column-mid"), true},
                    {"Hi", paths::bandGroup("column-hi"), true},
                    {"OutGain", paths::kGainGroup, false}};
        editor().park();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.title);
            const std::string knob = row.group + ".knob-base";
            const uint32_t id = uint32_t(host().paramId(row.title));
            const double start = host().normalized(id);
            // The pointer and its lamp at the top end, far from both places
            // compared.
            host().automate(id, 1.0);
            host().process();
            editor().settle(8);
            const CPicture picture = editor().picture();
            editor().savePicture(std::string("hairline-") + row.title + "-" +
                                 std::to_string(int(editor().contentScale())) + "x");
            host().automate(id, start);
            host().process();
            editor().settle();

            // -3 .. +9 dB: 0 dB is a quarter of the sweep, at 157.5 degrees on
            // the knob's outer radius.
            const CViewRect r = editor().rect(knob);
            const double radius = std::atof(editor().attr(knob, "outer-radius").c_str()) * r.width;
            ASSERT_GT(radius, 10.0);
            const double t = 157.5 * std::numbers::pi / 180.0;
            const CUIPoint centre{r.x + r.width / 2, r.y + r.height / 2};
            const CUIPoint mark{centre.x + radius * std::cos(t), centre.y - radius * std::sin(t)};
            const int differing = asymmetry(picture, mark, centre.x, 2.0);
            if (row.hasHairline)
                EXPECT_GE(differing, int(3 * editor().contentScale()));
            else
                EXPECT_EQ(differing, 0);
        }
    }
};

class ClippingJourneyAt2 : public ClippingJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(ClippingJourney, TheOversamplingListShowsEachItemWhole)
{
    oversamplingListShowsEachItemWhole();
}

TEST_F(ClippingJourneyAt2, TheOversamplingListShowsEachItemWhole)
{
    oversamplingListShowsEachItemWhole();
}

TEST_F(ClippingJourney, PresetNamesKeepTheirListsMargins)
{
    presetNamesKeepTheirListsMargins();
}

TEST_F(ClippingJourneyAt2, PresetNamesKeepTheirListsMargins)
{
    presetNamesKeepTheirListsMargins();
}

TEST_F(ClippingJourney, AltDragShowsTheMultiChangePanelWholeAboveItsKnob)
{
    altDragShowsTheMultiChangePanelWhole();
}

TEST_F(ClippingJourneyAt2, AltDragShowsTheMultiChangePanelWholeAboveItsKnob)
{
    altDragShowsTheMultiChangePanelWhole();
}

TEST_F(ClippingJourney, TheBandKnobsShowTheirZeroHairline)
{
    zeroHairlineShowsWhereZeroDecibelsIs();
}

TEST_F(ClippingJourneyAt2, TheBandKnobsShowTheirZeroHairline)
{
    zeroHairlineShowsWhereZeroDecibelsIs();
}

} // namespace
