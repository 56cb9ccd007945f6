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
#include "UI/Windows/CWindowRenderer.h"
#include "support/PngImage.h"
#include "support/WindowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

double luminance(const Rgb& c)
{
    auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(const Rgb& a, const Rgb& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window's pixels at 1x, with the ground and glyph colour of a box: the
// ground is the box's most frequent colour, the glyph colour the one that
// differs most from it.
class WindowImage {
public:
    explicit WindowImage(const CPixelView& view) : width_(view.width), height_(view.height), rgb_(rgbOf(view)) {}

    Rgb at(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
        return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
    }
    struct Box {
        int x0, y0, x1, y1;
    };
    Box clip(const CViewRect& r) const
    {
        return {std::max(0, int(std::lround(r.x))), std::max(0, int(std::lround(r.y))),
                std::min(width_, int(std::lround(r.x + r.width))), std::min(height_, int(std::lround(r.y + r.height)))};
    }
    Rgb ground(const Box& b) const
    {
        std::map<Rgb, int> counts;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                ++counts[at(x, y)];
        return std::max_element(counts.begin(), counts.end(),
                                [](const auto& a, const auto& c) { return a.second < c.second; })
                ->first;
    }
    Rgb glyph(const Box& b, const Rgb& ground) const
    {
        Rgb best = ground;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                if (contrast(at(x, y), ground) > contrast(best, ground))
                    best = at(x, y);
        return best;
    }
    // Per column of the box: does it hold a pixel of (nearly) full ink?
    std::vector<bool> inkColumns(const Box& b) const
    {
        const Rgb g = ground(b), ink = glyph(b, g);
        const double full = std::log(contrast(ink, g));
        std::vector<bool> columns;
        for (int x = b.x0; x < b.x1; ++x) {
            bool inked = false;
            for (int y = b.y0; y < b.y1; ++y)
                inked = inked || std::log(contrast(at(x, y), g)) >= 0.6 * full;
            columns.push_back(inked);
        }
        return columns;
    }

private:
    int width_, height_;
    std::vector<uint8_t> rgb_;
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
// 4.5 : 1 against the ground around its glyphs.
TEST_F(MainWindowLegibility, EveryTextContrastsWithItsGround)
{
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
        const Rgb ground = image.ground(box), glyph = image.glyph(box, ground);
        const double ratio = contrast(glyph, ground);
        std::printf("%-90s %5.2f : 1\n", path.c_str(), ratio);
        EXPECT_GE(ratio, 4.5) << path;
    }
}

// The minus sign of the small type at 1x, at least 3 pixels of ink wide: in
// the low band's read-out ("-2.5"), its limit label ("-3.0") and the
// meter's scale ("-12"). The word space of "Lo 70" over the knob: a gap of
// at least 2 blank pixels, wider than any gap between letters.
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
        {kLoKnobGroup + ".readout", 0.0},
        {kLoKnobGroup + ".labels.label-min", 0.0},
        {kMeter + ".label#3", gap},
    };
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
        const Runs value = runsOf(image.inkColumns(box));
        ASSERT_GE(value.ink.size(), 2u);
        EXPECT_GE(value.ink.front(), 3) << "the minus sign";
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
        auto differs = [](const Rgb& a, const Rgb& b) { return a.r != b.r || a.g != b.g || a.b != b.b; };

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
