// The main window and every secondary window of the editor drawn whole at
// the UI scales 100, 125 and 200 % (the stored scale the editor opens with)
// and content scale 1 and 2: no box cut by the view it lies in, no box over a neighbour of
// its row or column, every text inside its box, the level meter's three
// times in one line, and the scroll arrows pointing the way they scroll.
#include "Journey/JourneyHarness.h"

#include "Core/CSharedAttribute.h"
#include "UI/Controls/CCaption.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kManagerButton[] = "window-title.button-popup-presets-main";
constexpr char kSchemeSelector[] = ".c.settings.colors.selector";
constexpr char kLongestScheme[] = "Femme Pink";
constexpr char kHistoryScroller[] = ".c.page.text.scroller-v";
// Half the side of the square that holds a scroll arrow's glyph, in parts
// of the button's height.
constexpr double kGlyphHalf = 0.25;
// Layout values are reals: a box may reach this far (pixels) past another.
constexpr double kSlack = 0.02;

using Var = CViewArea::Var;

struct CBox {
    double x0, y0, x1, y1;
    bool overlaps(const CBox& o) const
    {
        return std::min(x1, o.x1) - std::max(x0, o.x0) > kSlack && std::min(y1, o.y1) - std::max(y0, o.y0) > kSlack;
    }
};

// A view's box in its window's pixels.
CBox boxOf(const CViewArea& a)
{
    return {a.value(Var::x), a.value(Var::y), a.value(Var::x) + a.value(Var::width),
            a.value(Var::y) + a.value(Var::height)};
}

bool isFlow(CViewArea::Placement p)
{
    using P = CViewArea::Placement;
    return p == P::Inline || p == P::Full || p == P::Top || p == P::Bottom || p == P::Left || p == P::Right;
}

bool isShown(CViewBasePlacement& v)
{
    const CViewArea* a = v.getArea();
    return a != nullptr && !v.getAttrBool(CString("is-hidden")) && a->value(Var::width) > kSlack &&
        a->value(Var::height) > kSlack;
}

// The colour picker's markers move over their field and its edges cut them.
bool isMarker(CView& v)
{
    const std::string name = v.getName().toStdString();
    return name == "grad-selector" || name == "spec-selector";
}

// A decorative view without text (a plate, a fill, a picture) may lie under
// its neighbours.
bool isBackdrop(const CViewBasePlacement& v)
{
    return v.isDecorative() && dynamic_cast<const CCaption*>(&v) == nullptr &&
        dynamic_cast<const CTextView*>(&v) == nullptr;
}

class WindowScaleJourney : public JourneyTest {
protected:
    // The next suites find the editor at 100 %, whatever a row left.
    void TearDown() override
    {
        if (editor().isOpen())
            openAtScale(1.0);
        JourneyTest::TearDown();
    }

    // The UI scale the next editor opens with, stored as the scale
    // selector stores it, and the editor opened again.
    static void openAtScale(double scale)
    {
        auto* stored = dynamic_cast<CSharedAttribute*>(
            editor().view()->getUIRoot()->findObject(CString("ui.local-data.ui-scale")));
        ASSERT_NE(stored, nullptr);
        ASSERT_OK(stored->setValue(CString(std::to_string(scale).c_str())));
        reopenEditor();
        ASSERT_TRUE(editor().isOpen());
    }

    // Everything under `window` (a window's path) is checked; `name`
    // names its picture.
    void expectWhole(const std::string& window, const std::string& name)
    {
        ASSERT_NE(editor().find(window), nullptr) << name;
        editor().settle(6);
        editor().savePicture("window-scale-" + name + "-" + scaleName_, window);
        auto* root = editor().find<CView>(window);
        ASSERT_NE(root, nullptr);
        checkTree(*root, /*isScrolled=*/false);
    }

    void checkTree(CView& view, bool isScrolled)
    {
        const bool scrolls = isScrolled || view.getAttrBool(CString("is-scrollable"));
        std::vector<const CViewBasePlacement*> flow;
        for (int32_t i = 0; i < view.getChildCount(); ++i) {
            auto* child = dynamic_cast<CView*>(view.getChild(i));
            if (child == nullptr || !isShown(*child))
                continue;
            const std::string path = child->getFullName().toStdString();
            const CViewArea& a = *child->getArea();
            // Not cut by the views it lies in (a scrolled list's rows may
            // lie out of sight).
            if (!scrolls && !isMarker(*child)) {
                const CViewRect& clip = a.getClipRect();
                const CBox shown{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
                const CBox full = boxOf(a);
                EXPECT_TRUE(shown.x0 <= full.x0 + kSlack && shown.y0 <= full.y0 + kSlack &&
                            shown.x1 >= full.x1 - kSlack && shown.y1 >= full.y1 - kSlack)
                    << path << " is cut: shows " << clip.width << " x " << clip.height << " of "
                    << a.value(Var::width) << " x " << a.value(Var::height);
            }
            expectTextInside(*child, path);
            if (isFlow(a.getPlacement()))
                flow.push_back(child);
            checkTree(*child, scrolls);
        }
        // The boxes laid out side by side or one under another do not meet.
        for (size_t i = 0; i < flow.size(); ++i)
            for (size_t j = i + 1; j < flow.size(); ++j) {
                if (isBackdrop(*flow[i]) || isBackdrop(*flow[j]))
                    continue;
                EXPECT_FALSE(boxOf(*flow[i]->getArea()).overlaps(boxOf(*flow[j]->getArea())))
                    << flow[i]->getFullName().toStdString() << " overlaps " << flow[j]->getName().toStdString();
            }
    }

    // The window's status line: it shows the hint of whatever lies under
    // the pointer, cut at the line's end where the hint is longer.
    static bool isStatusLine(CView& view)
    {
        CView* root = view.getRootView();
        const CString path = root != nullptr ? root->getAttrString(CString("window-status-path")) : CString();
        return !path.isEmpty() && root->findObject(CString::concat(".", path)) == &view;
    }

    // A caption's title fits the width inside its inner borders, a text
    // view's wrapped lines its height, an unwrapped line its width.
    static void expectTextInside(CView& view, const std::string& path)
    {
        const CViewArea& a = *view.getArea();
        const double width = a.value(Var::width) - a.value(Var::innerBorderLeft) - a.value(Var::innerBorderRight);
        const double height = a.value(Var::height) - a.value(Var::innerBorderTop) - a.value(Var::innerBorderBottom);
        if (auto* caption = dynamic_cast<CCaption*>(&view)) {
            double w = 0.0, h = 0.0;
            caption->measureText(w, h, /*thousandths=*/false);
            EXPECT_LE(w, width + kSlack) << path << " \"" << caption->getAttrString(CString("title")).toStdString()
                                         << "\" is wider than its box";
        } else if (auto* text = dynamic_cast<CTextView*>(&view)) {
            const CTextWrapper* wrapper = text->getWrapper();
            if (wrapper == nullptr || text->getAttrBool(CString("is-scrollable")) || isStatusLine(*text))
                return;
            if (text->getAttrBool(CString("is-text-wrapped")))
                EXPECT_LE(wrapper->textHeight, height + 0.5) << path << " has more lines than its box holds";
            else
                EXPECT_LE(wrapper->textWidth, width + 0.5) << path << " is wider than its box";
        }
    }

    // The ink of a scroll arrow's glyph, a chevron: the ink of its middle
    // columns lies lower than that of its outer ones for an arrow down,
    // higher for one up (a ">" has both at the same height).
    void expectArrowPoints(const std::string& window, const std::string& button, bool down)
    {
        SCOPED_TRACE(button);
        const CJourneyEditor::CPicture picture = editor().picture(window);
        ASSERT_GT(picture.width, 0);
        const CViewRect r = editor().rect(button);
        const CViewRect origin = editor().rect(window);
        const double s = editor().contentScale();
        // The glyph's square in the button's middle, clear of its edges.
        const auto px = [s](double v) { return int32_t(std::lround(v * s)); };
        const double cx = r.x + r.width / 2 - origin.x, cy = r.y + r.height / 2 - origin.y;
        const double half = kGlyphHalf * r.height;
        const int32_t x0 = px(cx - half), x1 = px(cx + half);
        const int32_t y0 = px(cy - half), y1 = px(cy + half);
        const auto rgb = [&](int32_t x, int32_t y) {
            const size_t i = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
            return std::array<int, 3>{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
        };
        // The face: the square's most common colour.
        std::map<std::array<int, 3>, int> counts;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                ++counts[rgb(x, y)];
        const std::array<int, 3> ground =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        struct CPixel {
            int32_t x, y;
        };
        std::vector<CPixel> ink;
        int32_t left = x1, right = -1;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const auto c = rgb(x, y);
                if (std::abs(c[0] - ground[0]) + std::abs(c[1] - ground[1]) + std::abs(c[2] - ground[2]) > 120) {
                    ink.push_back({x, y});
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_GE(ink.size(), 4u) << "no glyph";
        const double third = (right + 1 - left) / 3.0;
        double middle = 0.0, outer = 0.0;
        int middleCount = 0, outerCount = 0;
        for (const CPixel& p : ink) {
            const bool isMiddle = p.x >= left + third && p.x < right + 1 - third;
            (isMiddle ? middle : outer) += p.y;
            ++(isMiddle ? middleCount : outerCount);
        }
        ASSERT_GT(middleCount, 0);
        ASSERT_GT(outerCount, 0);
        middle /= middleCount;
        outer /= outerCount;
        // A quarter of the glyph's height at least.
        const double clear = (right + 1 - left) / 8.0;
        if (down)
            EXPECT_GT(middle, outer + clear) << "the arrow down does not point down";
        else
            EXPECT_LT(middle, outer - clear) << "the arrow up does not point up";
    }

    std::string openFrom(const std::string& button)
    {
        editor().click(editor().centre(button));
        editor().settle(12);
        return editor().popupOpenedBy(button);
    }

    void close(const std::string& window)
    {
        auto* renderer = editor().find<CWindowRenderer>(window + ".window-renderer");
        if (renderer != nullptr) {
            ASSERT_OK(renderer->runEvent(CString("close-window")));
        }
        editor().settle(8);
    }

    // Each secondary window at the UI scale `scale`.
    void everyWindowWholeAt(double scale)
    {
        scaleName_ = std::to_string(std::lround(scale * 100)) + "-" +
            std::to_string(std::lround(editor().contentScale())) + "x";
        SCOPED_TRACE(scaleName_);
        openAtScale(scale);
        expectWhole("", "main");
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        expectWhole(info, "information");
        expectMeterTimesInLine(info);
        // The scheme of the longest name shown whole on its selector.
        const std::string before = editor().text(info + kSchemeSelector);
        ASSERT_TRUE(editor().choosePopupItem(editor().openPopup(info + kSchemeSelector), kLongestScheme));
        expectWhole(info, "information-long-scheme");
        ASSERT_TRUE(editor().choosePopupItem(editor().openPopup(info + kSchemeSelector), before));

        const std::string global = openFrom(info + ".c.settings.global");
        expectWhole(global, "global-settings");
        expectArrowPoints(global, global + ".c.list.scroller-v.up", /*down=*/false);
        expectArrowPoints(global, global + ".c.list.scroller-v.down", /*down=*/true);
        close(global);
        const std::string history = openFrom(info + ".c.about.whatsnew");
        expectWhole(history, "change-history");
        expectArrowPoints(history, history + kHistoryScroller + ".up", /*down=*/false);
        expectArrowPoints(history, history + kHistoryScroller + ".down", /*down=*/true);
        close(history);
        const std::string colors = openFrom(info + ".c.settings.colors.options");
        expectWhole(colors, "color-editor");
        const std::string colorPresets = openFrom(colors + ".c.picker.color-selector.presets");
        expectWhole(colorPresets, "color-presets");
        close(colorPresets);
        close(colors);
        close(info);

        const std::string manager = openFrom(kManagerButton);
        expectWhole(manager, "preset-manager");
        close(manager);
        editor().park();
    }

    // The level meter's three times: captions of as many lines, their
    // knobs on one line.
    void expectMeterTimesInLine(const std::string& info)
    {
        const std::string meter = info + ".c.settings.meter.";
        const CViewRect first = editor().rect(meter + "integration.knob-base");
        const auto* firstLabel = editor().find<CTextView>(meter + "integration.label");
        ASSERT_NE(firstLabel, nullptr);
        for (const char* time : {"release", "peak-hold"}) {
            SCOPED_TRACE(time);
            const auto* label = editor().find<CTextView>(meter + time + ".label");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getWrapper()->getParagraphCount() > 0 ? label->getWrapper()->textHeight : -1.0,
                      firstLabel->getWrapper()->textHeight);
            EXPECT_NEAR(editor().rect(meter + time + ".knob-base").y, first.y, kSlack);
        }
    }

    std::string scaleName_;
};

class WindowScaleJourneyAt2 : public WindowScaleJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

// The UI scales, one row each. The X11 pass runs by default the two rows
// with a window's pixels per point at its ends, 100 % at content scale 1 (1)
// and 200 % at content scale 2 (4: the largest windows); the rows of 2
// pixels per point (200 % at 1, 100 % at 2) and the fractional scale run
// there only among the long runs (tests/CMakeLists.txt): their X11 path is
// that of the default rows, and the headless pass checks their layout.
constexpr double kScale100 = 1.0, kScale200 = 2.0, kScale125 = 1.25;

TEST_F(WindowScaleJourney, EveryWindowIsDrawnWholeAt100Percent)
{
    everyWindowWholeAt(kScale100);
}

TEST_F(WindowScaleJourney, EveryWindowIsDrawnWholeAt200Percent)
{
    everyWindowWholeAt(kScale200);
}

TEST_F(WindowScaleJourney, EveryWindowIsDrawnWholeAtAFractionalScale)
{
    everyWindowWholeAt(kScale125);
}

TEST_F(WindowScaleJourneyAt2, EveryWindowIsDrawnWholeAt100Percent)
{
    everyWindowWholeAt(kScale100);
}

TEST_F(WindowScaleJourneyAt2, EveryWindowIsDrawnWholeAt200Percent)
{
    everyWindowWholeAt(kScale200);
}

TEST_F(WindowScaleJourneyAt2, EveryWindowIsDrawnWholeAtAFractionalScale)
{
    everyWindowWholeAt(kScale125);
}

} // namespace
