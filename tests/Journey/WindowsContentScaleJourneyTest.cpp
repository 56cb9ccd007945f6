// The host changes the content scale while the editor's windows are open
// (as when the editor moves to a screen of another density): every open
// window follows at once, and shows what a window opened afresh at the new
// scale shows, at the same place in points, the main window included; a
// window closed and opened again after the change comes back at that place.
// Also: Global Settings' close button closes the window at any scroll
// position of its list.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Core/UIScaleSetting.h"
#include "UI/Controls/CScrollerBar.h"

#include <cstring>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kGlobalTitle[] = "Global Settings";

struct CWindowRow {
    const char* name;   // for the pictures
    const char* title;  // of the window
    const char* button; // that opens it: in the information window when it starts with "."
};

const CWindowRow kWindows[] = {
    {"info", kInfoTitle, kInfoButton},
    {"presets", "Preset Manager", "window-title.button-popup-presets-main"},
    {"global", kGlobalTitle, ".c.settings.global"},
    {"colours", "UI Color Editor", ".c.settings.colors.options"},
    {"history", "ZDR-330 Version Change History", ".c.about.whatsnew"},
};

// Where the windows were left, in both stores.
const char* const kStoredPlaces[] = {"winpos-plugin-settings", "winpos-plugin-preset-manager",
                                     "winpos-settings-global-settings", "winpos-settings-uicolor-editor",
                                     "winpos-settings-whatsnew"};

// What the user sees of one window: where it is and its pixels.
struct CWindowShot {
    std::string title;
    CViewRect place;
    CJourneyEditor::CPicture picture;
};

// The pixels that differ between two pictures of a window, outside the
// rectangles `covered` (in the window's pixels): where another window lies
// above it, the X server shows no pixels of its own.
int differingPixels(const CJourneyEditor::CPicture& a, const CJourneyEditor::CPicture& b,
                    const std::vector<CViewRect>& covered)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return -1;
    const auto hidden = [&](int32_t x, int32_t y) {
        for (const CViewRect& r : covered)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                return true;
        return false;
    };
    int differing = 0;
    const size_t rowBytes = size_t(a.width) * 3;
    for (int32_t y = 0; y < a.height; ++y) {
        // Rows compared whole first; pixel by pixel only where they differ.
        const uint8_t* p = a.rgb.data() + size_t(y) * rowBytes;
        const uint8_t* q = b.rgb.data() + size_t(y) * rowBytes;
        if (std::memcmp(p, q, rowBytes) == 0)
            continue;
        for (int32_t x = 0; x < a.width; ++x, p += 3, q += 3)
            differing += (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) && !hidden(x, y);
    }
    return differing;
}

class WindowsContentScaleJourney : public JourneyTest {
protected:
    // The next row finds the editor as the suite opened it.
    void TearDown() override
    {
        forgetStoredPlaces();
        reopenEditorAt(1.0);
        JourneyTest::TearDown();
    }

    static void forgetStoredPlaces()
    {
        for (const char* name : kStoredPlaces)
            for (CAppData* store : {CAppData::local(), CAppData::global()})
                CAppData::writeString(store, CString(name), CString(), nullptr);
    }

    // Opens the row's window (the information window first when it opens
    // from there); the titles of the windows that are then open besides the
    // main window, the row's last.
    static std::vector<std::string> open(const CWindowRow& row)
    {
        std::vector<std::string> titles;
        std::string button = row.button;
        if (button.front() == '.') {
            const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
            if (info.empty())
                return {};
            titles.emplace_back(kInfoTitle);
            button = info + button;
        }
        if (editor().openWindow(row.title, button).empty())
            return {};
        titles.emplace_back(row.title);
        editor().park();
        editor().settle(8);
        return titles;
    }

    // The main window's picture first (title ""), then each window's.
    static std::vector<CWindowShot> shoot(const std::vector<std::string>& titles)
    {
        std::vector<CWindowShot> shots{{"", editor().rect(""), editor().picture()}};
        for (const std::string& title : titles) {
            const std::string window = editor().windowTitled(title);
            shots.push_back({title, editor().rect(window), editor().picture(window)});
        }
        return shots;
    }

    // The pictures of a window that differs from the fresh one, to look at.
    static std::string pictureName(const CWindowRow& row, const std::string& title, const char* when)
    {
        const std::string scale = std::to_string(int(editor().contentScale())) + "x";
        const std::string what = title.empty() ? "main" : title == row.title ? row.name : "info";
        return std::string("scale-") + row.name + "-" + what + "-" + when + "-" + scale;
    }

    // Each window after the change: where it was before it in points, the
    // size and pixels of the fresh one.
    static void expectAsFresh(const CWindowRow& row, const std::vector<CWindowShot>& before,
                              const std::vector<CWindowShot>& fresh)
    {
        ASSERT_EQ(before.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) {
            const CWindowShot& expected = fresh[i];
            SCOPED_TRACE(expected.title.empty() ? std::string("main window") : expected.title);
            const std::string window = expected.title.empty() ? "" : editor().windowTitled(expected.title);
            ASSERT_TRUE(expected.title.empty() || !window.empty()) << "closed by the change";
            const CViewRect place = editor().rect(window);
            EXPECT_NEAR(place.x, before[i].place.x, 0.5);
            EXPECT_NEAR(place.y, before[i].place.y, 0.5);
            EXPECT_NEAR(place.width, expected.place.width, 0.5);
            EXPECT_NEAR(place.height, expected.place.height, 0.5);
            const CJourneyEditor::CPicture seen = editor().picture(window);
            ASSERT_GT(expected.picture.width, 0);
            // On X11: the windows opened after this one, where they are and
            // where the fresh ones were, in this window's pixels (each
            // headless window has all its pixels).
            std::vector<CViewRect> covered;
            const double s = editor().contentScale();
            for (size_t j = i + 1; editor().pass() == Pass::X11 && j < fresh.size(); ++j)
                for (const CViewRect& r : {fresh[j].place, editor().rect(editor().windowTitled(fresh[j].title))})
                    covered.push_back({(r.x - place.x) * s, (r.y - place.y) * s, r.width * s, r.height * s});
            // The status line shows the hint of what the pointer last passed
            // over, which the fresh window's opening may have been.
            if (!window.empty()) {
                const CViewRect r = editor().rect(window + ".window-status");
                if (r.width > 0)
                    covered.push_back({(r.x - place.x) * s, (r.y - place.y) * s, r.width * s, r.height * s});
            }
            const int differing = differingPixels(seen, expected.picture, covered);
            EXPECT_EQ(differing, 0) << "of " << seen.width << " x " << seen.height << " pixels (fresh "
                                    << expected.picture.width << " x " << expected.picture.height << ")";
            if (differing != 0) {
                editor().savePicture(pictureName(row, expected.title, "changed"), window);
                editor().savePicture(pictureName(row, expected.title, "fresh"), expected.picture);
            }
        }
    }

    // The row's window closed with its title bar and opened again: it
    // comes back where the fresh one opened (which places a window opened
    // from a point between two pixels on one of them).
    static void expectReopenedInPlace(const CWindowRow& row, const std::vector<CWindowShot>& fresh)
    {
        const std::string window = editor().windowTitled(row.title);
        ASSERT_TRUE(editor().closeWithTitleBar(window));
        const std::vector<std::string> titles = open(row);
        ASSERT_FALSE(titles.empty());
        const CViewRect place = editor().rect(editor().windowTitled(row.title));
        EXPECT_NEAR(place.x, fresh.back().place.x, 1.0) << "opened again";
        EXPECT_NEAR(place.y, fresh.back().place.y, 1.0) << "opened again";
    }

    // The row's window: the shots of a fresh open at 2 and at 1; then the
    // editor opened at 1 goes to 2 and back to 1 with the window open.
    static void followChangesWith(const CWindowRow& row)
    {
        SCOPED_TRACE(row.title);
        forgetStoredPlaces();
        reopenEditorAt(2.0);
        ASSERT_TRUE(editor().isOpen());
        std::vector<std::string> titles = open(row);
        ASSERT_FALSE(titles.empty());
        const std::vector<CWindowShot> freshAt2 = shoot(titles);

        forgetStoredPlaces();
        reopenEditorAt(1.0);
        ASSERT_TRUE(editor().isOpen());
        titles = open(row);
        ASSERT_FALSE(titles.empty());
        const std::vector<CWindowShot> freshAt1 = shoot(titles);
        {
            SCOPED_TRACE("1 -> 2");
            const std::vector<CWindowShot> before = shoot(titles);
            ASSERT_TRUE(editor().changeContentScale(2.0));
            expectAsFresh(row, before, freshAt2);
            expectReopenedInPlace(row, freshAt2);
        }
        {
            // The window now opened at 2.
            SCOPED_TRACE("2 -> 1");
            const std::vector<CWindowShot> before = shoot(titles);
            ASSERT_TRUE(editor().changeContentScale(1.0));
            expectAsFresh(row, before, freshAt1);
            expectReopenedInPlace(row, freshAt1);
        }
    }
};

TEST_F(WindowsContentScaleJourney, EachOpenWindowFollowsAContentScaleChangeAsIfOpenedAtTheNewScale)
{
    for (const CWindowRow& row : kWindows)
        followChangesWith(row);
}

// At a UI scale of 125 % the windows' pixels per point are 1.25 and 2.5:
// the information window and the preset manager.
TEST_F(WindowsContentScaleJourney, AtAUIScaleOf125PercentTheWindowsFollowToo)
{
    const CString before = CAppData::readString(CAppData::local(), CString(kUIScaleRecord), CString());
    CAppData::writeString(CAppData::local(), CString(kUIScaleRecord), CString("1.25"), nullptr);
    for (const CWindowRow& row : {kWindows[0], kWindows[1]})
        followChangesWith(row);
    CAppData::writeString(CAppData::local(), CString(kUIScaleRecord), before, nullptr);
}

// The list scrolled by the wheel a step, and to its end: the close button
// above it closes the window, at content scale 1 and 2.
TEST_F(WindowsContentScaleJourney, GlobalSettingsCloseButtonClosesTheScrolledWindow)
{
    const CWindowRow& row = kWindows[2];
    struct Case {
        double scale;
        int wheelSteps; // downward
    } cases[] = {{1.0, 1}, {1.0, 20}, {2.0, 1}, {2.0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.wheelSteps << " wheel steps");
        if (editor().contentScale() != c.scale)
            reopenEditorAt(c.scale);
        ASSERT_TRUE(editor().isOpen());
        ASSERT_FALSE(open(row).empty());
        const std::string window = editor().windowTitled(kGlobalTitle);
        auto* bar = editor().find<CScrollerBar>(window + ".c.list.scroller-v.bar");
        ASSERT_NE(bar, nullptr);
        editor().wheel(editor().centre(window + ".c.list"), -c.wheelSteps);
        editor().settle(4);
        editor().park();
        EXPECT_GT(bar->getThumb().getOffset(), 0.0) << "the list did not scroll";
        EXPECT_TRUE(editor().closeWithTitleBar(window)) << "the close button leaves the window open";
        EXPECT_TRUE(editor().closeWithTitleBar(editor().windowTitled(kInfoTitle)));
    }
}

} // namespace
