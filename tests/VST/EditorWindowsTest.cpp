// The product's secondary windows, opened from the attached editor's main
// window as its buttons open them: each lays out at its design size, shows
// its title, stores its position under its own id (or not at all when
// modal), paints as its golden and closes again through "close-window"
// without an error or a logged line; every colour its views can be drawn in
// is in the palette.
#include "Core/CClassRegistry.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewState.h"
#include "VST/EditorWindowsFixture.h"
#include "support/LogCapture.h"
#include "support/WindowCapture.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

struct CWindowCase {
    const char* tag;
    const char* label;  // golden name and test name
    double width;
    double height;      // 0: from the content, at most kMaxMessageHeight
    const char* title;  // as the window's caption shows it
    const char* positionId; // empty: the window stores no position
    bool storedGlobally;
    // Arguments of the opener: "attr=value" pairs separated by '|'.
    const char* args;
    // A class the window needs that may not be registered yet ("": none).
    const char* requiredClass = "";
};

constexpr double kMaxMessageHeight = 400.0;

std::ostream& operator<<(std::ostream& out, const CWindowCase& c) { return out << c.label; }

const CWindowCase kWindows[] = {
    {"ui:win-message", "message", 340, 0, "Message", "", false,
     "title-message=The preset bank was saved."},
    {"ui:win-settings", "settings", 680, 330, "Information and Settings", "settings", false, ""},
    {"ui:win-preset-manager", "preset-manager", 500, 340, "Preset Manager", "preset-manager", false, ""},
    // The colour-scheme presets: the same window on the colour registry.
    {"ui:win-preset-manager", "uicolor-presets", 500, 340, "UI Color Presets", "uicolor-presets", true,
     "title=UI Color Presets|window-position-id=uicolor-presets|param-registry=plugin.param-registry-uicolor|"
     "store-name=uicolor-presets-user|is-global-data=true|is-window-position-stored-globally=true"},
    {"ui:uicolor-editor", "uicolor-editor", 560, 400, "UI Color Editor", "uicolor-editor", false, "",
     "ui:color-picker"},
    {"ui:win-global-settings", "global-settings", 340, 380, "Global Settings", "global-settings", true, ""},
    {"ui:win-whatsnew", "whatsnew", 440, 320, "ZDR-330 Version Change History", "whatsnew", false, ""},
    {"ui:win-confirmation", "confirmation", 340, 0, "Confirmation", "", false,
     "title-message=Delete the bank \"Mixing\" and its 12 presets? This cannot be undone."},
    {"ui:win-error-message", "error-message", 340, 0, "Error occured", "", false,
     "title-message=Unable to read the preset file \"Warm.aprs\": it is not a preset of this plug-in."},
};

CAttrMap openerArgs(const char* text)
{
    CAttrMap args;
    std::string all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string pair = all.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
            args.get(pair.substr(0, eq).c_str()).setText(CString(pair.substr(eq + 1).c_str()));
        start = end + 1;
    }
    return args;
}

// The colour states a view can be drawn in: the normal one, those its view
// states switch to, and those its class picks while a part is hovered.
std::vector<CString> colorStatesOf(CView& view)
{
    std::vector<CString> states{CString()};
    for (CObject* child : view.getChildren())
        if (dynamic_cast<CViewState*>(child) != nullptr) {
            const CString& state = child->getAttrString(CString(CViewBaseState::kColorStateAttr));
            if (!state.isEmpty())
                states.push_back(state);
        }
    if (const auto* bar = dynamic_cast<const CScrollerBar*>(&view)) {
        states.push_back(CString("Hilite"));
        if (bar->isResizeable())
            states.push_back(CString("Hover"));
    }
    if (dynamic_cast<const CSimpleSlider*>(&view) != nullptr)
        states.push_back(CString(CSimpleSlider::kHoverState));
    return states;
}

// Resolves every colour of every view under `object` in each of its
// states; the log's lines about colours that are not in the palette.
std::vector<std::string> missingColours(CObject* object)
{
    LogCapture log;
    const std::function<void(CObject*)> visit = [&](CObject* o) {
        if (auto* view = dynamic_cast<CView*>(o); view != nullptr && view->getColors() != nullptr) {
            CViewColors* colors = view->getColors();
            for (const CString& state : colorStatesOf(*view))
                colors->stateIndex(state);
            colors->markDirty();
            colors->resolve();
        }
        for (CObject* child : o->getChildren())
            visit(child);
    };
    visit(object);
    std::vector<std::string> missing;
    for (const std::string& line : log.texts)
        if (line.find("Color not found") != std::string::npos)
            missing.push_back(line);
    return missing;
}

class EditorWindowPictureTest : public EditorWindowsTest, public ::testing::WithParamInterface<CWindowCase> {
protected:
    // Opens the case's window, checks it and compares it with its golden at
    // the given backing factor, then closes it.
    void openCheckAndClose(double backingScale, const std::string& golden)
    {
        const CWindowCase& c = GetParam();
        if (c.requiredClass[0] != '\0' && CClassRegistry::instance().findCreator(CString(c.requiredClass)) == nullptr)
            GTEST_SKIP() << c.requiredClass << " is not registered in this build";
        ASSERT_NO_FATAL_FAILURE(attachEditor(backingScale));
        LogCapture log;
        CView* root = openWindow(c.tag, "w", openerArgs(c.args));
        ASSERT_NE(root, nullptr);
        CWindowRenderer* renderer = rendererOf(root);
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(desktop.ui.isVisible(renderer->getContentView()));

        const CUISize size = renderer->getPointSize();
        EXPECT_NEAR(size.width, c.width, 1.0);
        if (c.height > 0)
            EXPECT_NEAR(size.height, c.height, 1.0);
        else
            EXPECT_LE(size.height, kMaxMessageHeight + 1.0);
        EXPECT_EQ(root->getAttrString(CString("title")).toStdString(), c.title);
        EXPECT_EQ(root->getAttrString(CString("window-position-id")).toStdString(), c.positionId);
        EXPECT_EQ(root->getAttrBool(CString("is-window-position-stored")), c.positionId[0] != '\0');
        EXPECT_EQ(root->getAttrBool(CString("is-window-position-stored-globally")), c.storedGlobally);

        EXPECT_TRUE(matchesGoldenWindow(golden, desktop.ui, renderer->getContentView(), {2, 0.005}));

        ASSERT_OK(renderer->runEvent(CString("close-window")));
        desktop.pumpTicks(3);
        EXPECT_EQ(windowRoot("w"), nullptr);
        EXPECT_EQ(errorLevelLines(log), std::vector<std::string>{});
    }
};

TEST_P(EditorWindowPictureTest, OpensAtItsSizeAndClosesCleanly)
{
    openCheckAndClose(1.0, std::string("editor-window-") + GetParam().label);
}

// At two device pixels a point: under the long runs (label "ui-long").
TEST_P(EditorWindowPictureTest, DISABLED_LongAtContentScale2)
{
    openCheckAndClose(2.0, std::string("editor-window-") + GetParam().label + "-2x");
}

TEST_P(EditorWindowPictureTest, EveryColourItsViewsCanTakeIsInThePalette)
{
    const CWindowCase& c = GetParam();
    if (c.requiredClass[0] != '\0' && CClassRegistry::instance().findCreator(CString(c.requiredClass)) == nullptr)
        GTEST_SKIP() << c.requiredClass << " is not registered in this build";
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    CView* root = openWindow(c.tag, "w", openerArgs(c.args));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(missingColours(root), std::vector<std::string>{});
    ASSERT_OK(rendererOf(root)->runEvent(CString("close-window")));
    desktop.pumpTicks(3);
}

TEST_F(EditorWindowsTest, EveryColourTheMainWindowsViewsCanTakeIsInThePalette)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    CObject* main = editor->uiRoot()->findObject(CString(kMainWindow));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(missingColours(main), std::vector<std::string>{});
}

TEST_F(EditorWindowsTest, AMessageGrowsWithItsTextUpToFourHundredPoints)
{
    ASSERT_NO_FATAL_FAILURE(attachEditor());
    double oneLine = 0;
    for (const int lines : {1, 3, 80}) {
        CAttrMap args;
        std::string message;
        for (int i = 0; i < lines; ++i)
            message += "This is line " + std::to_string(i + 1) + " of the message.[BR]";
        args.get("title-message").setText(CString(message.c_str()));
        CView* root = openWindow("ui:win-message", "m", args);
        ASSERT_NE(root, nullptr);
        CWindowRenderer* renderer = rendererOf(root);
        ASSERT_NE(renderer, nullptr);
        const double height = renderer->getPointSize().height;
        if (lines == 1)
            oneLine = height;
        else if (lines == 3)
            EXPECT_GT(height, oneLine + 20) << "two more lines";
        else
            EXPECT_LE(height, kMaxMessageHeight) << "a long text scrolls inside the window";
        ASSERT_OK(renderer->runEvent(CString("close-window")));
        desktop.pumpTicks(3);
        ASSERT_EQ(windowRoot("m"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EditorWindowPictureTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<CWindowCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
