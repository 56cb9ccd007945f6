// The UI-scale selector of the information window as a user uses it, at
// content scale 1 and 2: a press opens the list of scales and a chosen scale
// is stored and shown on the button. The host imposes the editor's scale
// while it is open (the editor takes the stored scale when it is created),
// so, as the selector's hint says, the open editor keeps its size and the
// host is asked for nothing; the editor opened again has the new size in
// every window, drawn at that scale.
#include "Journey/JourneyHarness.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kScaleButton[] = ".c.settings.scale.selector.button";
// The main window's design size and the information window's, in points.
constexpr double kMainWidth = 542, kMainHeight = 208;
constexpr double kInfoWidth = 680, kInfoHeight = 330;

class UIScaleJourney : public JourneyTest {
protected:
    std::string openInfo() { return editor().openWindow(kInfoTitle, "window-title.settings"); }

    // Opens the scale list and chooses `title` ("125%"); false when the list
    // does not open or lacks it.
    bool choose(const std::string& info, const std::string& title)
    {
        return editor().choosePopupItem(editor().openPopup(info + kScaleButton), title);
    }
    // The view's size the host reads (getSize), in pixels.
    Steinberg::ViewRect viewSize() const
    {
        Steinberg::ViewRect r;
        editor().view()->getSize(&r);
        return r;
    }
    // The window's pixels per design point: its layout's scale.
    double layoutScale(const std::string& in) const
    {
        const CWindowRenderer* window = in.empty() ? editor().renderer() : editor().windowOf(in);
        const CView* root = window != nullptr ? window->getRootView() : nullptr;
        return root != nullptr && root->getArea() != nullptr ? root->getArea()->getScales()->pixelScale : -1.0;
    }
    // A window of `width` x `height` points at `scale` is that many pixels
    // on the screen, drawn at that scale (not stretched from another).
    void expectSize(const std::string& in, double width, double height, double scale) const
    {
        const double pixels = scale * editor().contentScale();
        EXPECT_NEAR(layoutScale(in), pixels, 1e-9);
        const CJourneyEditor::CPicture picture = editor().picture(in);
        EXPECT_NEAR(picture.width, width * pixels, 1.0);
        EXPECT_NEAR(picture.height, height * pixels, 1.0);
    }

    void chooseAScaleAndOpenTheEditorAgain();
};

void UIScaleJourney::chooseAScaleAndOpenTheEditorAgain()
{
    const Steinberg::ViewRect before = viewSize();
    std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    ASSERT_EQ(editor().text(info + kScaleButton), "100%");
    const size_t resizes = editor().plugFrameResizes().size();

    ASSERT_TRUE(choose(info, "125%")) << "the list of scales did not open";
    EXPECT_EQ(editor().text(info + kScaleButton), "125%");
    // The open editor keeps its size.
    EXPECT_EQ(viewSize().getWidth(), before.getWidth());
    EXPECT_EQ(viewSize().getHeight(), before.getHeight());
    EXPECT_EQ(editor().plugFrameResizes().size(), resizes);
    ASSERT_TRUE(editor().closeWithTitleBar(info));

    // Opened again: every window at 125 %, sharp, and the host gets that size.
    reopenEditor();
    ASSERT_TRUE(editor().isOpen());
    // The editor's size in pixels at 125 %, then at the host's content scale.
    const double c = editor().contentScale();
    EXPECT_EQ(viewSize().getWidth(), std::lround(double(std::lround(kMainWidth * 1.25)) * c));
    EXPECT_EQ(viewSize().getHeight(), std::lround(double(std::lround(kMainHeight * 1.25)) * c));
    expectSize("", kMainWidth, kMainHeight, 1.25);
    info = openInfo();
    ASSERT_FALSE(info.empty());
    expectSize(info, kInfoWidth, kInfoHeight, 1.25);
    EXPECT_EQ(editor().text(info + kScaleButton), "125%");
    editor().savePicture("ui-scale-125-info", info);
    // Nothing of the information column is cut at that scale.
    for (const char* button : {".c.about.website", ".c.about.check-update", ".c.about.whatsnew"}) {
        SCOPED_TRACE(button);
        const CViewRect full = editor().rect(info + button), shown = editor().shownRect(info + button);
        EXPECT_GT(full.height, 0.0);
        EXPECT_NEAR(shown.height, full.height, 0.01);
    }

    // Back to 100 %.
    ASSERT_TRUE(choose(info, "100%"));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    reopenEditor();
    ASSERT_TRUE(editor().isOpen());
    EXPECT_EQ(viewSize().getWidth(), before.getWidth());
    expectSize("", kMainWidth, kMainHeight, 1.0);
}

class UIScaleJourneyAt2 : public UIScaleJourney {
public:
    static void SetUpTestSuite() { openSuite(2.0); }
};

TEST_F(UIScaleJourney, AChosenScaleIsStoredAndTheEditorOpensAgainAtIt)
{
    chooseAScaleAndOpenTheEditorAgain();
}

TEST_F(UIScaleJourneyAt2, AChosenScaleIsStoredAndTheEditorOpensAgainAtIt)
{
    chooseAScaleAndOpenTheEditorAgain();
}

} // namespace
