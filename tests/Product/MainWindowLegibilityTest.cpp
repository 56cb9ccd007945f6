// The main window read at scale 1 as a user reads it: every text's glyphs
// against the pixels around them (so that no overlay or opacity undoes the
// colour design), the minus sign of a read-out and the word space of a
// caption.

#include "MainWindowFixture.h"

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Controls/CLevelMeterSimple.h"
#include "UI/Controls/CCaption.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "support/PngImage.h"
#include "support/TextContrast.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Colours in a map: ordered by their channels.
struct RgbOrder {
    bool operator()(const CRgb& a, const CRgb& b) const { return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b); }
};

// The window's pixels at 1x, with the ground and glyph colour of a box: the
// ground is the box's most frequent colour, the glyph colour the one that
// differs most from it.
class WindowImage {
public:
    explicit WindowImage(const CPixelView& view) : image_(view), width_(view.width), height_(view.height) {}

    CRgb at(int x, int y) const { return image_.at(x, y); }
    struct Box {
        int x0, y0, x1, y1;
    };
    Box clip(const CViewRect& r) const
    {
        return {std::max(0, int(std::lround(r.x))), std::max(0, int(std::lround(r.y))),
                std::min(width_, int(std::lround(r.x + r.width))), std::min(height_, int(std::lround(r.y + r.height)))};
    }
    CRgb ground(const Box& b) const
    {
        std::map<CRgb, int, RgbOrder> counts;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                ++counts[at(x, y)];
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& c) { return a.second < c.second; })
                ->first;
    }
    CRgb glyph(const Box& b, const CRgb& ground) const
    {
        CRgb best = ground;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                if (contrastRatio(at(x, y), ground) > contrastRatio(best, ground))
                    best = at(x, y);
        return best;
    }
    // Per column of the box: does it hold a pixel of (nearly) full ink?
    std::vector<bool> inkColumns(const Box& b) const
    {
        const CRgb g = ground(b), ink = glyph(b, g);
        const double full = std::log(contrastRatio(ink, g));
        std::vector<bool> columns;
        for (int x = b.x0; x < b.x1; ++x) {
            bool inked = false;
            for (int y = b.y0; y < b.y1; ++y)
                inked = inked || std::log(contrastRatio(at(x, y), g)) >= 0.6 * full;
            columns.push_back(inked);
        }
        return columns;
    }

private:
    CRgbImage image_;
    int width_, height_;
};

// Widths of the runs of inked and blank columns, in order, blanks at the
// edges left out.
struct Runs {
    std::vector<int> ink, gaps;
};
Runs runsOf(const std::vector<bool>& columns)
{
    Runs runs;
    size_t i = 0;
    while (i < columns.size() && !columns[i])
        ++i;
    while (i < columns.size()) {
        size_t j = i;
        while (j < columns.size() && columns[j] == columns[i])
            ++j;
        if (columns[i])
            runs.ink.push_back(int(j - i));
        else if (j < columns.size())
            runs.gaps.push_back(int(j - i));
        i = j;
    }
    return runs;
}

const std::string kLoKnobGroup = "c.panels.frame-simple-color.eq-knobs.column-lo.knob2";
const std::string kGainKnobGroup = "c.panels.frame-simple-color#1.column-gain.knob2";
const std::string kMeter = "c.panels.frame-simple-color#1.column-meter.level-meter-simple";

} // namespace

class MainWindowLegibility : public MainWindowTest {
protected:
    WindowImage capture() { return WindowImage(windowPixels(desktop.ui, editor->renderer()->getContentView())); }

    // Opens the information and settings window with a click on its title
    // bar button: the window, or null.
    CObject* openSettings()
    {
        attach();
        const std::string button = "window-title.settings";
        const CViewRect b = rect(button);
        desktop.ui.click(
            CUIPoint{HeadlessEditor::kHostFrame.x + b.x + b.width / 2, HeadlessEditor::kHostFrame.y + b.y + b.height / 2});
        settle(20);
        return find(button + ".popup-1");
    }

    // Every text the window shows: captions and text views with text.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        const std::string root = find("")->getFullName().toStdString() + ".";
        auto walk = [&](auto& self, CObject* object) -> void {
            for (CObject* child : object->getChildren()) {
                auto* view = dynamic_cast<CViewBasePlacement*>(child);
                if (view != nullptr && !view->isEffectivelyVisible())
                    continue;
                const bool isText = dynamic_cast<CCaption*>(child) != nullptr || dynamic_cast<CTextView*>(child) != nullptr;
                const std::string path = child->getFullName().toStdString().substr(root.size());
                if (isText && (!child->getAttrString(CString("title")).isEmpty() ||
                               child->getTag() == CString("ui:readout")))
                    out.push_back(path);
                self(self, child);
            }
        };
        walk(walk, find(""));
        return out;
    }
};

// The default colour scheme at 1x: every text of the window at least
// 4.5 : 1 against the ground around its glyphs; the label of a control that
// is off (undo and redo without a history) faint, below 3 : 1, so that it
// does not read as on, yet there (no floor is asked of an inactive
// control's text, but a label that cannot be made out says nothing).
TEST_F(MainWindowLegibility, EveryTextContrastsWithItsGround)
{
    constexpr double kLegible = 4.5;
    constexpr double kOffBelow = 3.0;
    constexpr double kOffThere = 1.5;
    attach();
    const WindowImage image = capture();
    const std::vector<std::string> paths = texts();
    ASSERT_GE(paths.size(), 20u);
    for (const std::string& path : paths) {
        WindowImage::Box box = image.clip(rect(path));
        // A scale label spans the meter: its text lies in the gap between
        // the lamp columns.
        if (path.find("level-meter-simple.label") != std::string::npos) {
            const int gap = int(std::lround(find(kMeter)->getAttrDouble(CString("label-width"))));
            const int middle = (box.x0 + box.x1) / 2;
            box.x0 = middle - gap / 2;
            box.x1 = middle + gap / 2;
        }
        if (box.x1 <= box.x0 || box.y1 <= box.y0)
            continue;
        const CRgb ground = image.ground(box), glyph = image.glyph(box, ground);
        const double ratio = contrastRatio(glyph, ground);
        const auto* view = dynamic_cast<const CView*>(find(path));
        const bool off = view != nullptr && view->isDisabledInTree();
        std::printf("%-90s %5.2f : 1%s\n", path.c_str(), ratio, off ? " (off)" : "");
        if (!off) {
            EXPECT_GE(ratio, kLegible) << path;
            continue;
        }
        EXPECT_LT(ratio, kOffBelow) << path << ": a control that is off reads as one that is on";
        EXPECT_GE(ratio, kOffThere) << path << ": the label of a control that is off cannot be made out";
    }
}

// The minus sign of the small type at 1x, a solid stroke as dark as the
// digits beside it: at least 3 columns of full ink on one pixel row, and no
// row of it at partial ink (a bar split over two rows reads as a faint
// dot). In the low band's read-out ("-2.5"), the knobs' limit labels
// ("-3.0", "-12") and the meter's scale ("-6" ... "-48"). The word space of
// "Lo 70" over the knob: a gap of at least 2 blank pixels, wider than any
// gap between letters.
TEST_F(MainWindowLegibility, TheMinusSignAndTheWordSpaceShowAtScaleOne)
{
    attach();
    // As the host sets it.
    CAudioExtParam* lo = nullptr;
    for (uint32_t i = 0; i < instance->getExtParamCount(); ++i)
        if (instance->getExtParam(i)->getExtName() == CString("Lo"))
            lo = instance->getExtParam(i);
    ASSERT_NE(lo, nullptr);
    lo->setNormalizedValue(lo->parseValueText(CString("-2.5")));
    settle(12);
    const WindowImage image = capture();
    const double gap = find(kMeter)->getAttrDouble(CString("label-width"));
    const struct {
        std::string path;
        double width; // of the text's column, centred in the box; 0: the box
    } signed_[] = {
        {kLoKnobGroup + ".readout", 0.0},      {kLoKnobGroup + ".labels.label-min", 0.0},
        {kGainKnobGroup + ".labels.label-min", 0.0}, {kMeter + ".label#2", gap},
        {kMeter + ".label#3", gap},            {kMeter + ".label#4", gap},
        {kMeter + ".label#5", gap},
    };
    // The same window with these texts in an invisible colour: a glyph
    // pixel is one that differs, its ground the pixel below it.
    std::vector<CString> colours;
    for (const auto& t : signed_) {
        colours.push_back(find(t.path)->getAttrString(CString("text-color")));
        ASSERT_OK(find(t.path)->setAttribute(CString("text-color"), CString("/Invisible")));
    }
    settle(3);
    const WindowImage bare = capture();
    for (size_t i = 0; i < colours.size(); ++i)
        ASSERT_OK(find(signed_[i].path)->setAttribute(CString("text-color"), colours[i]));
    settle(3);
    // How much ink a pixel carries against the pixel below it, on the
    // contrast's log scale.
    auto ink = [&](int x, int y) { return std::log(contrastRatio(image.at(x, y), bare.at(x, y))); };
    // A pixel of the minus carries at least kFull of the digits' strongest
    // ink to count as solid; from kFaint of it on, it is ink.
    constexpr double kFull = 0.85, kFaint = 0.25;
    for (const auto& t : signed_) {
        const std::string title = find(t.path)->getAttrString(CString("title")).toStdString();
        SCOPED_TRACE(t.path + " \"" + title + "\"");
        ASSERT_EQ(title.substr(0, 1), "-");
        WindowImage::Box box = image.clip(rect(t.path));
        if (t.width > 0.0) {
            const int middle = (box.x0 + box.x1) / 2;
            box.x0 = middle - int(t.width) / 2;
            box.x1 = middle + int(t.width) / 2;
        }
        // The rows a column holds ink in (first, last), none: last < first.
        auto inkRows = [&](int x) {
            std::pair<int, int> rows{box.y1, box.y0 - 1};
            for (int y = box.y0; y < box.y1; ++y)
                if (ink(x, y) > 0.0)
                    rows = {std::min(rows.first, y), std::max(rows.second, y)};
            return rows;
        };
        // The minus: from the first column with ink, the columns whose ink
        // lies in a band of at most two rows (a digit's reach from top to
        // bottom ends it); the digits: the columns after it.
        int minus0 = box.x0;
        while (minus0 < box.x1 && inkRows(minus0).second < inkRows(minus0).first)
            ++minus0;
        int minus1 = minus0;
        for (; minus1 < box.x1; ++minus1) {
            const auto rows = inkRows(minus1);
            if (rows.second < rows.first || rows.second - rows.first > 1)
                break;
        }
        ASSERT_GT(minus1, minus0) << "no minus";
        double full = 0.0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = minus1; x < box.x1; ++x)
                full = std::max(full, ink(x, y));
        ASSERT_GT(full, 0.0) << "no digits after the minus";
        int widest = 0, partialRows = 0;
        for (int y = box.y0; y < box.y1; ++y) {
            int solid = 0, run = 0;
            double strongest = 0.0;
            for (int x = minus0; x < minus1; ++x) {
                const double share = ink(x, y) / full;
                strongest = std::max(strongest, share);
                run = share >= kFull ? run + 1 : 0;
                solid = std::max(solid, run);
            }
            widest = std::max(widest, solid);
            partialRows += strongest >= kFaint && solid < 3 ? 1 : 0;
        }
        EXPECT_GE(widest, 3) << "columns of the minus as dark as the digits on one row";
        EXPECT_EQ(partialRows, 0) << "rows of the minus at partial ink";
    }

    const Runs caption = runsOf(image.inkColumns(image.clip(rect(kLoKnobGroup + ".caption"))));
    ASSERT_FALSE(caption.gaps.empty());
    std::vector<int> gaps = caption.gaps;
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps.back(), 2) << "between \"Lo\" and \"70\"";
    if (gaps.size() > 1) {
        EXPECT_GT(gaps.back(), gaps[gaps.size() - 2]) << "the word space against the letters' gaps";
    }
}

// The meter's scale beside lamps lit to their halos (both channels over
// 0 dB), at 1x and 2x: no lamp or halo pixel lies inside a label's ink box.
// The labels' ink is what hiding them takes away; the lamps' light is what
// silence takes away.
TEST_F(MainWindowLegibility, TheMeterScaleKeepsClearOfTheLitLamps)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        editor.reset();
        desktop.pump();
        desktop.ui.setContentScale(scale);
        attach();
        auto* meter = dynamic_cast<CLevelMeterSimple*>(find(kMeter));
        auto* listener = dynamic_cast<CLevelMeterListener*>(find(kMeter + ".listener"));
        ASSERT_TRUE(meter != nullptr && listener != nullptr);
        auto feed = [&](double linear) {
            for (uint32_t channel = 0; channel < 2; ++channel) {
                CAudioVizDataMeter record;
                record.source = channel;
                record.level = linear;
                record.peak = linear;
                listener->processVizData(CString("plugin.modMain.modMeterOut"), record);
            }
            settle(3);
        };
        auto showLabels = [&](bool shown) {
            for (CView* label : meter->getLabels())
                ASSERT_OK(label->setAttribute(CString("is-hidden"), CString(shown ? "0" : "1")));
            settle(3);
        };
        // Rectangles in window pixels, at either scale.
        const CViewRect m = rect(kMeter);
        const int x0 = int(m.x), y0 = int(m.y);
        const int x1 = int(std::ceil(m.x + m.width)), y1 = int(std::ceil(m.y + m.height));
        auto grab = [&] { return WindowImage(windowPixels(desktop.ui, editor->renderer()->getContentView())); };
        auto differs = [](const CRgb& a, const CRgb& b) { return a.r != b.r || a.g != b.g || a.b != b.b; };

        feed(2.0);
        const WindowImage litWithLabels = grab();
        showLabels(false);
        const WindowImage lit = grab();
        feed(0.0);
        const WindowImage dark = grab();
        showLabels(true);

        int labelled = 0;
        for (CView* label : meter->getLabels()) {
            const CViewRect r = rect(label->getFullName().toStdString().substr(std::string("ui.main-window.").size()));
            // The label's ink box.
            int ix0 = x1, iy0 = y1, ix1 = x0 - 1, iy1 = y0 - 1;
            for (int y = std::max(y0, int(r.y)); y < std::min(y1, int(r.y + r.height)); ++y)
                for (int x = x0; x < x1; ++x)
                    if (differs(litWithLabels.at(x, y), lit.at(x, y))) {
                        ix0 = std::min(ix0, x), ix1 = std::max(ix1, x);
                        iy0 = std::min(iy0, y), iy1 = std::max(iy1, y);
                    }
            if (ix1 < ix0)
                continue;
            ++labelled;
            int lamp = 0;
            for (int y = iy0; y <= iy1; ++y)
                for (int x = ix0; x <= ix1; ++x)
                    lamp += differs(lit.at(x, y), dark.at(x, y)) ? 1 : 0;
            EXPECT_EQ(lamp, 0) << "lit pixels in the ink box of \"" << label->getAttrString(CString("title")).toStdString()
                               << "\" (" << ix0 << "," << iy0 << " - " << ix1 << "," << iy1 << ")";
        }
        EXPECT_EQ(labelled, 6);
    }
}

// The information and settings window's wrapped texts (the copyright and
// credits in the small type) fit their boxes.
TEST_F(MainWindowLegibility, TheSettingsWindowsTextsFitTheirBoxes)
{
    CObject* window = openSettings();
    ASSERT_NE(window, nullptr);
    int checked = 0;
    auto walk = [&](auto& self, CObject* object) -> void {
        for (CObject* child : object->getChildren()) {
            auto* text = dynamic_cast<CTextView*>(child);
            if (text != nullptr && text->getWrapper() != nullptr && text->getWrapper()->wrapped &&
                text->isEffectivelyVisible() && text->getArea() != nullptr) {
                const double height = text->getArea()->value(CViewArea::Var::height);
                EXPECT_LE(text->getWrapper()->textHeight, height + 0.5) << child->getFullName().toStdString();
                ++checked;
            }
            self(self, child);
        }
    };
    walk(walk, window);
    EXPECT_GE(checked, 3);
}

// The settings rows' labels ("UI colors:", "UI scale:", "Oversampling:")
// end a few points before the controls beside them.
TEST_F(MainWindowLegibility, TheSettingsRowsLabelsKeepAGapToTheirControls)
{
    CObject* window = openSettings();
    ASSERT_NE(window, nullptr);
    auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    int checked = 0;
    auto walk = [&](auto& self, CObject* object) -> void {
        for (CObject* child : object->getChildren()) {
            auto* label = dynamic_cast<CCaption*>(child);
            const std::string row = object->getName().toStdString();
            if (label != nullptr && child->getName() == CString("label") && label->getArea() != nullptr &&
                (row == "colors" || row == "scale" || row == "oversampling")) {
                double width = 0.0, height = 0.0;
                label->measureText(width, height, true);
                const double box = label->getArea()->value(CViewArea::Var::width);
                EXPECT_LE(width + 4.0 * renderer->getPixelRatio(), box)
                    << label->getAttrString(CString("title")).toStdString();
                ++checked;
            }
            self(self, child);
        }
    };
    walk(walk, window);
    EXPECT_GE(checked, 3);
}
