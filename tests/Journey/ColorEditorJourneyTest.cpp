// The colour editor as a user uses it, at content scale 1 and 2: opened from
// the information window, a drag in the hue strip and a click in the
// saturation and brightness field pick the tone of the chosen colour, which
// the read-out shows and the editor's windows repaint in; the field shows
// its shading, and every row of the editor lies inside the window.
#include "Journey/JourneyHarness.h"
#include "UI/Colors/ColorConversion.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Params/CUIParam.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <chrono>
#include <cmath>
#include <ios>
#include <string>
#include <thread>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kEditorTitle[] = "UI Color Editor";
constexpr char kPicker[] = ".c.picker";
constexpr char kField[] = ".c.picker.color-editor.field.grad-frame.grad";
constexpr char kStrip[] = ".c.picker.color-editor.field.spec-frame.spec";
constexpr char kReadout[] = ".c.picker.color-editor.tone.readout";
constexpr char kOpacitySlider[] = ".c.picker.color-editor.opacity.slider";
constexpr char kList[] = ".c.picker.color-selector.frame.list";
// "Window border" and "Window background" in the list, under the first
// group's heading.
constexpr int32_t kBorderRow = 1;
constexpr int32_t kBackgroundRow = 2;

struct CHsv {
    double h = -1, s = -1, v = -1;
};

CHsv hsvOf(int32_t rgb)
{
    const double c[3] = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
    double hsv[3];
    rgbToHsv(c, hsv);
    return {hsv[0], hsv[1], hsv[2]};
}

CHsv hsvOf(const std::string& toneText)
{
    const uint32_t tone = parseHexColorText(CString(toneText.c_str()));
    return tone == 0xFFFFFFFFu ? CHsv{} : hsvOf(int32_t(tone));
}

// Hues are a circle: 0.98 is near 0.02.
double hueDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

class ColorEditorJourney : public JourneyTest {
protected:
    // The colour editor's window path, opened from the title bar through the
    // information window's colour row.
    std::string openEditor()
    {
        std::string window = editor().windowTitled(kEditorTitle);
        if (!window.empty())
            return window;
        if (editor().windowTitled(kInfoTitle).empty()) {
            editor().click(editor().centre("window-title.settings"));
            editor().settle(6);
        }
        const std::string info = editor().windowTitled(kInfoTitle);
        if (info.empty())
            return {};
        editor().click(editor().centre(info + ".c.settings.colors.options"));
        editor().settle(8);
        return editor().windowTitled(kEditorTitle);
    }
    // Clicks row `index` of the colour list.
    void chooseRow(const std::string& w, int32_t index)
    {
        auto* list = editor().find<CTextView>(w + kList);
        CWindowRenderer* window = editor().windowOf(w + kList);
        ASSERT_NE(list, nullptr);
        const CViewRect listRect = editor().rect(w + kList);
        const double top = list->getWrapper()->getParagraph(index).top / window->getPixelRatio();
        editor().click({listRect.x + 30, listRect.y + top + 6});
        editor().settle(6);
    }
    // A point of a part at fractions of its width and height.
    CUIPoint within(const std::string& path, double fx, double fy)
    {
        const CViewRect r = editor().rect(path);
        return {r.x + r.width * fx, r.y + r.height * fy};
    }
    // Lets the picker's timer (on the real clock, at its renders) write
    // what the pointer picked.
    void letPickerTick(const CColorPicker& picker)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (picker.getPending().tone && std::chrono::steady_clock::now() < end) {
            editor().settle(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        editor().settle(4);
    }

    void pickedToneIsUsed(const char* scaleName);
    void rowsAreInside();
};

class ColorEditorJourneyAt2 : public ColorEditorJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

void ColorEditorJourney::pickedToneIsUsed(const char* scaleName)
{
    const std::string w = openEditor();
    ASSERT_FALSE(w.empty()) << "the colour editor opens";
    auto* picker = editor().find<CColorPicker>(w + kPicker);
    const std::string inEditor = w + kField; // a view in the colour editor's window
    ASSERT_NE(picker, nullptr);
    const std::string field = w + kField, strip = w + kStrip;

    // The user chooses "Window background", the ground of every panel.
    chooseRow(w, kBackgroundRow);
    CDynamicColor* color = picker->editedColor();
    ASSERT_NE(color, nullptr);
    ASSERT_EQ(color->getName().toStdString(), "Background");
    ASSERT_TRUE(color->getFeatures().tone);
    const CString original = color->getAttrString(CString("tone"));
    const auto before = editor().picture();
    // A spot of the window's own ground, between the list and the field.
    const CViewRect fieldRect = editor().rect(field);
    const CUIPoint ground{fieldRect.x - 4, fieldRect.y + fieldRect.height / 2};
    const int32_t groundBefore = editor().pixel(ground, inEditor);

    // A click in the field picks saturation 0.75 and brightness 0.75.
    editor().click(within(field, 0.75, 0.25));
    letPickerTick(*picker);
    const std::string afterField = editor().text(w + kReadout);
    const CHsv fromField = hsvOf(afterField);
    EXPECT_NEAR(fromField.s, 0.75, 0.03) << afterField;
    EXPECT_NEAR(fromField.v, 0.75, 0.03) << afterField;
    EXPECT_EQ(color->getAttrString(CString("tone")).c_str(), afterField) << "the chosen colour follows";

    // The strip's middle is cyan (hue 0.5): the field's top-right corner
    // shows it at full saturation and brightness, and the chosen colour
    // takes it at the saturation and brightness picked.
    editor().drag(within(strip, 0.5, 0.1), within(strip, 0.5, 0.5));
    letPickerTick(*picker);
    editor().park();
    editor().settle(6);
    editor().savePicture(std::string("color-editor-") + scaleName, inEditor);
    const CHsv corner = hsvOf(editor().pixel(within(field, 0.97, 0.03), inEditor));
    EXPECT_LT(hueDistance(corner.h, 0.5), 0.03) << "the field takes the strip's hue";
    EXPECT_GT(corner.s, 0.85);
    EXPECT_GT(corner.v, 0.85);
    const std::string afterHue = editor().text(w + kReadout);
    const CHsv fromHue = hsvOf(afterHue);
    EXPECT_LT(hueDistance(fromHue.h, 0.5), 0.03) << afterHue;
    EXPECT_NEAR(fromHue.s, 0.75, 0.03) << afterHue;
    EXPECT_NEAR(fromHue.v, 0.75, 0.03) << afterHue;
    EXPECT_EQ(color->getAttrString(CString("tone")).c_str(), afterHue) << "the chosen colour follows";

    // The field: white at the top-left, black along the bottom, the hue
    // fading into both.
    struct Shade {
        double fx, fy, s, v;
    } shades[] = {{0.03, 0.03, 0.0, 1.0}, {0.03, 0.97, 0.0, 0.0}, {0.97, 0.97, 1.0, 0.0}, {0.5, 0.5, 0.5, 0.5}};
    for (const Shade& sh : shades) {
        SCOPED_TRACE("field at " + std::to_string(sh.fx) + ", " + std::to_string(sh.fy));
        const CHsv seen = hsvOf(editor().pixel(within(field, sh.fx, sh.fy), inEditor));
        EXPECT_NEAR(seen.v, sh.v, 0.08);
        if (sh.v > 0.2) {
            EXPECT_NEAR(seen.s, sh.s, 0.08);
        }
    }

    // The open windows repaint their grounds in the new colour. On X11 the
    // information window and this one cover the main window, whose covered
    // pixels the server does not keep: there, this window shows it.
    const int32_t groundAfter = editor().pixel(ground, inEditor);
    EXPECT_NE(groundAfter, groundBefore);
    EXPECT_LT(hueDistance(hsvOf(groundAfter).h, 0.5), 0.05) << std::hex << groundAfter;
    if (editor().pass() == Pass::Headless) {
        editor().savePicture(std::string("color-editor-main-") + scaleName);
        const auto after = editor().picture();
        const CViewRect whole = editor().rect("");
        EXPECT_GT(editor().changedPixels(before, after, whole), int(whole.width * whole.height / 10));
    }

    // Back to the colour the editor opened with, for the other rows.
    color->setAttribute(CString("tone"), original);
    editor().settle(6);
}

// Every row of the picker, the "Opacity" slider last, lies whole inside
// the window, and the slider draws its handle inside its own rectangle: the
// wheel turned down from the value 1 uncovers the whole handle at the
// slider's end, and changes nothing beyond it.
void ColorEditorJourney::rowsAreInside()
{
    const std::string w = openEditor();
    ASSERT_FALSE(w.empty());
    const CViewRect window = editor().rect(w);
    ASSERT_GT(window.width, 0);
    for (const char* row : {".c.picker.color-editor.field", ".c.picker.color-editor.tone",
                            ".c.picker.color-editor.contrast", kOpacitySlider}) {
        SCOPED_TRACE(row);
        const CViewRect r = editor().rect(w + row);
        const CViewRect shown = editor().shownRect(w + row);
        EXPECT_GE(r.x, window.x);
        EXPECT_GE(r.y, window.y);
        EXPECT_LE(r.x + r.width, window.x + window.width);
        EXPECT_LE(r.y + r.height, window.y + window.height);
        EXPECT_NEAR(shown.height, r.height, 0.5) << "not cut by the window";
        EXPECT_NEAR(shown.width, r.width, 0.5);
    }
    // The border's opacity changes nothing near the slider.
    chooseRow(w, kBorderRow);
    const std::string slider = w + kOpacitySlider;
    auto* picker = editor().find<CColorPicker>(w + kPicker);
    ASSERT_NE(picker, nullptr);
    CDynamicColor* color = picker->editedColor();
    ASSERT_NE(color, nullptr);
    ASSERT_EQ(color->getName().toStdString(), "Border");
    ASSERT_EQ(std::stod(editor().attr(slider + ".ui-param", CUIParam::kValueAttr)), 1.0);
    const std::string& inEditor = slider; // a view in the colour editor's window
    const CViewRect r = editor().rect(slider);
    const double middle = r.y + r.height / 2, end = r.x + r.width;
    const auto atOne = editor().picture(inEditor);
    editor().wheel({r.x + r.width / 2, middle}, -4);
    editor().park();
    editor().settle(4);
    editor().savePicture("color-editor-opacity-" + std::to_string(int(editor().contentScale())) + "x", inEditor);
    const auto moved = editor().picture(inEditor);
    EXPECT_LT(std::stod(editor().attr(slider + ".ui-param", CUIParam::kValueAttr)), 0.9) << "the wheel moves it";
    // The handle at 1 was whole: 12 points wide, ending at the slider's end.
    double left = end;
    for (double x = end - 1; x >= end - 24; x -= 1)
        if (editor().changedPixels(atOne, moved, {x, r.y, 1, r.height}, inEditor) > 0)
            left = x;
    EXPECT_NEAR(end - left, 12, 2) << "the handle's width left of the slider's end";
    EXPECT_EQ(editor().changedPixels(atOne, moved, {end, r.y - 4, 8, r.height + 8}, inEditor), 0)
        << "nothing of the handle beyond the slider's end";
    color->setAttributeDouble(CString("opacity"), 1.0);
    editor().settle(6);
}

TEST_F(ColorEditorJourney, TheHueStripAndTheFieldPickTheToneInUse)
{
    pickedToneIsUsed("1x");
}

TEST_F(ColorEditorJourney, TheOpacitySliderIsInsideTheWindow)
{
    rowsAreInside();
}

TEST_F(ColorEditorJourneyAt2, TheHueStripAndTheFieldPickTheToneInUse)
{
    pickedToneIsUsed("2x");
}

TEST_F(ColorEditorJourneyAt2, TheOpacitySliderIsInsideTheWindow)
{
    rowsAreInside();
}

} // namespace
