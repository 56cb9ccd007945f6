// Where the editor's windows stand after the user leaves them, as the user
// chose it: a window that opened clamped at the screen's edge stores where
// it was meant to stand, not the clamp, so with the editor back in the
// middle it opens centred on it again (also under a window manager); and
// across a content-scale change a window keeps its offset from the editor
// in points: the place the user dragged it to rather than an older stored
// one, and on X11, where the editor stays at its pixels, beside the editor
// rather than at twice its position; content-scale round trips bring every
// window back to its pixel and leave its record as it was.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Platform/CPlatformUI.h"
#include "UI/Windows/WindowPositionRecord.h"
#include "support/ZelTest.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

const char* const kStoredPlaces[] = {"winpos-plugin-settings", "winpos-plugin-preset-manager",
                                     "winpos-settings-global-settings", "winpos-settings-uicolor-editor",
                                     "winpos-settings-whatsnew"};
// The editor (542 x 208 points) in the middle of the screen, at 300, 300
// (pixels at content scale 1).
constexpr CUIPoint kEditorInTheMiddle{300, 300};

void forgetStoredPlaces()
{
    for (const char* name : kStoredPlaces)
        for (CAppData* store : {CAppData::local(), CAppData::global()})
            CAppData::writeString(store, CString(name), CString(), nullptr);
}

// A window's record, from whichever store holds it.
std::string storedPlace(const char* name)
{
    for (CAppData* store : {CAppData::local(), CAppData::global()}) {
        const CString text = CAppData::readString(store, CString(name), CString());
        if (!text.isEmpty())
            return text.toStdString();
    }
    return {};
}

CUIRect visibleFrame()
{
    const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
    return screens.empty() ? CUIRect{} : screens.front().visibleFrame;
}

CUIPoint topLeft(const CViewRect& r)
{
    return CUIPoint{r.x, r.y};
}

// The windows the editor opens, each with its record; a button starting
// with "." is in the information window (opened first). The windows opened
// from it stay above it under a window manager, so each opens before those
// that would cover its button.
struct CPlacedWindow {
    const char* title;
    const char* button;
    const char* record;
};
const CPlacedWindow kPlacedWindows[] = {
    {kPresetsTitle, kPresetsButton, "winpos-plugin-preset-manager"},
    {kInfoTitle, kInfoButton, "winpos-plugin-settings"},
    {"Global Settings", ".c.settings.global", "winpos-settings-global-settings"},
    {"ZDR-330 Version Change History", ".c.about.whatsnew", "winpos-settings-whatsnew"},
    {"UI Color Editor", ".c.settings.colors.options", "winpos-settings-uicolor-editor"},
};

// Each row starts without stored places, with the host's window at the
// screen's origin, and leaves it so.
class StoredPlacesJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        forgetStoredPlaces();
    }
    void TearDown() override
    {
        forgetStoredPlaces();
        editor().keepHostWindowPixels(false);
        if (editor().contentScale() != 1.0)
            reopenEditorAt(1.0);
        editor().moveHostWindow(CUIPoint{0, 0});
        editor().forgetClosedWindows();
        JourneyTest::TearDown();
    }

    // Opens every window of the table; their paths, in the table's order
    // (empty when one did not open). The last opened is in front.
    static std::vector<std::string> openPlacedWindows()
    {
        std::vector<std::string> opened;
        std::string info;
        for (const CPlacedWindow& w : kPlacedWindows) {
            const bool fromInfo = w.button[0] == '.';
            if (fromInfo)
                editor().raiseWindow(info); // its button shown, above the others
            const std::string button = fromInfo ? info + w.button : w.button;
            const std::string window = editor().openWindow(w.title, button);
            if (window.empty()) {
                ADD_FAILURE() << w.title << " did not open";
                return {};
            }
            editor().settle(8);
            if (std::string(w.title) == kInfoTitle)
                info = window;
            opened.push_back(window);
        }
        editor().park();
        editor().settle(4);
        return opened;
    }

    // Closes them with their title bars, the last opened first, each in
    // front, as the user does (which stores their places).
    static void closePlacedWindows(const std::vector<std::string>& opened)
    {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
            editor().raiseWindow(*it);
            EXPECT_TRUE(editor().closeWithTitleBar(*it)) << *it;
        }
        editor().park();
    }

    static std::vector<CUIPoint> placesOf(const std::vector<std::string>& opened)
    {
        std::vector<CUIPoint> places;
        for (const std::string& window : opened)
            places.push_back(topLeft(editor().rect(window)));
        return places;
    }

    static std::vector<std::string> storedPlaces()
    {
        std::vector<std::string> records;
        for (const CPlacedWindow& w : kPlacedWindows)
            records.push_back(storedPlace(w.record));
        return records;
    }
};

// Under openbox too (journey.X11WindowManager runs the WindowManager*
// suites): the window manager takes each window it is shown.
class WindowManagerStoredPlaceJourney : public StoredPlacesJourney {};

// The editor at the screen's bottom: the Preset Manager and Settings,
// placed beside it, would hang below the screen and open pushed up onto it.
// The user points at each and closes it. With the editor in the middle
// again each opens where it opened there before, not pushed up over the
// host's title bar by the clamp.
TEST_F(WindowManagerStoredPlaceJourney, AWindowClampedAtTheScreensEdgeStoresThePlaceItWasOpenedFor)
{
    const std::pair<const char*, const char*> windows[] = {{kPresetsTitle, kPresetsButton}, {kInfoTitle, kInfoButton}};
    const auto openAndClose = [](const std::pair<const char*, const char*>& titleAndButton) {
        const std::string window = editor().openWindow(titleAndButton.first, titleAndButton.second);
        if (window.empty())
            return CViewRect{-1, -1, -1, -1};
        editor().settle(8);
        const CViewRect place = editor().rect(window);
        EXPECT_TRUE(editor().closeWithTitleBar(window));
        return place;
    };
    ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    std::vector<CViewRect> inTheMiddle;
    for (const auto& window : windows)
        inTheMiddle.push_back(openAndClose(window));
    forgetStoredPlaces();

    const CUIRect vis = visibleFrame();
    const CViewRect main = editor().rect("");
    ASSERT_GT(main.height, 0);
    ASSERT_TRUE(editor().moveHostWindow(CUIPoint{kEditorInTheMiddle.x, vis.y + vis.height - main.height}));
    for (size_t i = 0; i < std::size(windows); ++i) {
        SCOPED_TRACE(windows[i].first);
        const CViewRect atTheBottom = openAndClose(windows[i]);
        const double unclamped = inTheMiddle[i].y + (vis.y + vis.height - main.height - kEditorInTheMiddle.y);
        // Clamped: what the record must leave out.
        EXPECT_GT(unclamped - atTheBottom.y, 50.0);
        EXPECT_NEAR(atTheBottom.y + atTheBottom.height, vis.y + vis.height, 1.0);
    }

    ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    for (size_t i = 0; i < std::size(windows); ++i) {
        SCOPED_TRACE(windows[i].first);
        const CViewRect again = openAndClose(windows[i]);
        EXPECT_NEAR(again.x, inTheMiddle[i].x, 1.0);
        EXPECT_NEAR(again.y, inTheMiddle[i].y, 1.0) << "pushed up by the clamp";
    }
    editor().park();
}

// The editor partly beyond the screen's left edge: the Preset Manager,
// placed over the editor's left part, opens pushed onto the screen. The
// user passes the pointer over it and closes it where it opened: what is
// stored is its place beside the editor, as with the editor on the screen,
// not the clamp, at each content scale and each pixel of the editor within
// a point (at 3, a clamp to the screen's whole pixels is no whole point).
TEST_F(WindowManagerStoredPlaceJourney, AWindowPlacedBeyondTheScreensLeftEdgeStoresItsPlacementAtEachScale)
{
    const char* const record = "winpos-plugin-preset-manager";
    const auto openAndClose = [record]() {
        const std::string manager = editor().openWindowPointedAt(kPresetsTitle, kPresetsButton);
        if (manager.empty())
            return std::pair{CViewRect{}, std::string("did not open")};
        const CViewRect at = editor().rect(manager);
        EXPECT_TRUE(editor().closeWithTitleBar(manager));
        editor().forgetClosedWindows();
        const std::string stored = storedPlace(record);
        CAppData::writeString(CAppData::local(), CString(record), CString(), nullptr);
        return std::pair{at, stored};
    };
    for (const double scale : {1.0, 2.0, 3.0}) {
        if (editor().contentScale() != scale)
            reopenEditorAt(scale);
        const CUIRect vis = visibleFrame();
        // Near the screen's top left, where the window opens unclamped at
        // each scale (500 points wide on a screen of 533 at 3).
        const CUIPoint onTheScreen{vis.x + 10, vis.y + 10};
        ASSERT_TRUE(editor().moveHostWindow(onTheScreen));
        const auto [unclamped, placement] = openAndClose();
        ASSERT_FALSE(placement.empty()) << "nothing stored at " << scale;
        // The window's offset from the editor, and the editor's from the
        // host's window.
        const double editorAt = editor().rect("").x;
        const double offset = unclamped.x - editorAt, inHost = editorAt - onTheScreen.x;
        for (const double pixel : {0.0, 1.0, 2.0})
            for (const double beyond : {1.0, 3.0, 21.0}) {
                SCOPED_TRACE(testing::Message() << "content scale " << scale << ", editor " << pixel
                                                << " pixels into a point, window " << beyond << " points beyond");
                ASSERT_TRUE(
                    editor().moveHostWindow(CUIPoint{vis.x - offset - beyond + pixel / scale - inHost, onTheScreen.y}));
                const auto [at, stored] = openAndClose();
                EXPECT_NEAR(at.x, vis.x, 1.0) << "not pushed onto the screen";
                // Whole points apart at most: an editor at a half point has
                // its windows at whole points half a point off its offset.
                const std::optional<CUIPoint> was = parseWindowPosition(CString(placement.c_str()));
                const std::optional<CUIPoint> now = parseWindowPosition(CString(stored.c_str()));
                ASSERT_TRUE(was && now) << stored;
                EXPECT_NEAR(now->x, was->x, 1.0) << "the clamp was stored: " << stored << " for " << placement;
                EXPECT_NEAR(now->y, was->y, 1.0) << "the clamp was stored: " << stored << " for " << placement;
            }
    }
}

// The Preset Manager, opened where its record puts it beside the editor,
// pointed at and left there, while the editor moves without it: the host
// moves its window, or raises the content scale from 1 to 3 and its window,
// grown past the screen's right edge, is pushed back onto the screen (as
// openbox does; here the host's window is taken to the screen's left edge
// on every pass). Closed where it opened, the manager keeps its record: its
// place beside the editor, not its offset from where the editor went.
TEST_F(WindowManagerStoredPlaceJourney, AWindowTheEditorMovedAwayFromKeepsItsRecord)
{
    const char* const record = "winpos-plugin-preset-manager";
    const auto openManager = [] { return editor().openWindowPointedAt(kPresetsTitle, kPresetsButton); };
    ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    editor().closeAsCloseButton(manager);
    const std::string placed = storedPlace(record);
    ASSERT_FALSE(placed.empty()) << "nothing stored";

    const struct {
        const char* label;
        double scale;
        CUIPoint editorMovedBy; // points at the row's scale; none: to the screen's left edge
    } rows[] = {
        {"the host's window moved at 1", 1.0, {3, 0}},
        {"the host's window moved up and left at 1", 1.0, {-40, -25}},
        {"raised to 3, pushed onto the screen", 3.0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        manager = openManager();
        ASSERT_FALSE(manager.empty());
        const CViewRect opened = editor().rect(manager);
        if (row.scale != editor().contentScale()) {
            ASSERT_TRUE(editor().changeContentScale(row.scale));
        }
        const CViewRect main = editor().rect("");
        const CUIPoint to = row.scale == 1.0
            ? CUIPoint{main.x + row.editorMovedBy.x, main.y + row.editorMovedBy.y}
            : CUIPoint{visibleFrame().x, main.y};
        ASSERT_TRUE(editor().moveHostWindow(to));
        editor().settle(6);
        if (row.scale == 1.0) {
            const CViewRect now = editor().rect(manager);
            EXPECT_NEAR(now.x, opened.x, 0.5) << "the manager moved with the editor";
            EXPECT_NEAR(now.y, opened.y, 0.5) << "the manager moved with the editor";
        }
        CUIPoint origin;
        editor().savePicture("editor-moved-away-from-its-window", editor().screen(origin));
        editor().closeAsCloseButton(manager);
        EXPECT_EQ(storedPlace(record), placed) << "a place the user did not choose was stored";
        if (editor().contentScale() != 1.0) {
            ASSERT_TRUE(editor().changeContentScale(1.0));
        }
        ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    }
}

// Two windows opened from Settings one after the other (each beside
// Settings: Global Settings, the change history, the colour editor) open
// side by side, not one on the other, where the screen has room for both;
// where it has room beside Settings for one only, the second opens where
// it covers neither (SettingsWindowsPlaceJourneyTest.cpp: on every side).
TEST_F(WindowManagerStoredPlaceJourney, WindowsOpenedFromSettingsOpenSideBySide)
{
    const CUIRect vis = visibleFrame();
    const CPlacedWindow &global = kPlacedWindows[2], &history = kPlacedWindows[3], &colors = kPlacedWindows[4];
    // With the editor at 100, Settings (680 points wide) leaves 820 beside
    // it on the X11 passes' screen (1600 wide): room for Global Settings
    // (560) or the UI Color Editor (340), not for both; the second opens
    // elsewhere then, in any order, not over it.
    const struct {
        CUIPoint editorAt;
        const CPlacedWindow& first;
        const CPlacedWindow& second;
    } rows[] = {{{0, 0}, global, history},
                {{0, 0}, history, colors},
                {{100, 0}, colors, global},
                {{100, 0}, global, colors},
                {{100, 0}, history, colors}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.first.title) + ", then " + r.second.title + ", the editor at " +
                     std::to_string(r.editorAt.x));
        ASSERT_TRUE(editor().moveHostWindow(r.editorAt));
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        std::vector<std::string> opened;
        for (const CPlacedWindow* w : {&r.first, &r.second}) {
            editor().raiseWindow(info); // its button shown
            opened.push_back(editor().openWindow(w->title, info + w->button));
            ASSERT_FALSE(opened.back().empty()) << w->title << " did not open";
            editor().settle(8);
        }
        CUIPoint origin;
        editor().savePicture("settings-windows-side-by-side", editor().screen(origin));
        const CViewRect s = editor().rect(info), a = editor().rect(opened[0]), b = editor().rect(opened[1]);
        // Where the screen has room for both neither beside Settings nor
        // below the first, they may cover each other.
        const bool roomBeside = s.x + s.width + a.width + b.width <= vis.x + vis.width ||
            s.x - vis.x >= a.width + b.width;
        const bool roomBelow = a.y + a.height + b.height <= vis.y + vis.height;
        if (roomBeside || roomBelow) {
            const bool cover =
                a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            EXPECT_FALSE(cover) << "at " << b.x << ", " << b.y << " over " << a.x << ", " << a.y << " ("
                                << a.width << " x " << a.height << "), Settings at " << s.x << ", " << s.y;
        }
        opened.insert(opened.begin(), info);
        closePlacedWindows(opened);
        forgetStoredPlaces();
    }
}

// The editor at an odd and at an even pixel (content scale 1), each window
// of the table open where its record puts it. Five round trips of the
// content scale 1 -> 2 -> 1, and five 1 -> 1.5 -> 1: after each, every
// window is back at its pixel, and at the other scale each trip puts it at
// the same place. Closed at 2 (where an odd pixel lies between two
// points), the records are as they were; then the user moves the Preset
// Manager and Settings, and their records follow. Headless the host's
// window keeps its pixels too, as on X11.
TEST_F(WindowManagerStoredPlaceJourney, ContentScaleRoundTripsReturnEachWindowToItsPixelAndKeepItsRecord)
{
    constexpr int kRoundTrips = 5;
    constexpr CUIPoint kUserMove{37, 23};
    editor().keepHostWindowPixels(true);
    const struct {
        const char* label;
        CUIPoint editorAt;
    } places[] = {{"editor at odd pixels", {301, 257}}, {"editor at even pixels", {300, 300}}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.label);
        forgetStoredPlaces();
        ASSERT_TRUE(editor().moveHostWindow(place.editorAt));
        ASSERT_EQ(topLeft(editor().rect("")), place.editorAt);
        // Opened by their alignment, closed: the records; then opened there.
        std::vector<std::string> opened = openPlacedWindows();
        ASSERT_EQ(opened.size(), std::size(kPlacedWindows));
        closePlacedWindows(opened);
        const std::vector<std::string> records = storedPlaces();
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_FALSE(records[i].empty()) << kPlacedWindows[i].title << " stored no place";
        opened = openPlacedWindows();
        ASSERT_EQ(opened.size(), std::size(kPlacedWindows));
        const std::vector<CUIPoint> start = placesOf(opened);

        for (const double scale : {2.0, 1.5}) {
            SCOPED_TRACE(testing::Message() << kRoundTrips << " round trips 1 -> " << scale << " -> 1");
            // Per window: where each trip put it at `scale`, and back at 1.
            std::vector<std::vector<CUIPoint>> there(opened.size()), back(opened.size());
            for (int trip = 1; trip <= kRoundTrips; ++trip) {
                ASSERT_TRUE(editor().changeContentScale(scale));
                for (size_t i = 0; i < opened.size(); ++i)
                    there[i].push_back(topLeft(editor().rect(opened[i])));
                ASSERT_TRUE(editor().changeContentScale(1.0));
                for (size_t i = 0; i < opened.size(); ++i)
                    back[i].push_back(topLeft(editor().rect(opened[i])));
            }
            for (size_t i = 0; i < opened.size(); ++i) {
                SCOPED_TRACE(kPlacedWindows[i].title);
                EXPECT_EQ(there[i], std::vector<CUIPoint>(kRoundTrips, there[i].front())) << "at " << scale;
                EXPECT_EQ(back[i], std::vector<CUIPoint>(kRoundTrips, start[i])) << "back at 1";
            }
        }
        EXPECT_EQ(topLeft(editor().rect("")), place.editorAt);
        // Closed at 2, where an odd pixel is between two points, after a
        // user's pause (a window manager done with the host's grown window).
        ASSERT_TRUE(editor().changeContentScale(2.0));
        editor().pauseAsAUser();
        closePlacedWindows(opened);
        EXPECT_EQ(storedPlaces(), records) << "closed at 2 without being moved";
        ASSERT_TRUE(editor().changeContentScale(1.0));

        // The user moves them: the records follow (offsets from the editor
        // in points).
        for (size_t i = 0; i < 2; ++i) {
            const CPlacedWindow& w = kPlacedWindows[i];
            SCOPED_TRACE(w.title);
            const std::string window = editor().openWindow(w.title, w.button);
            ASSERT_FALSE(window.empty());
            editor().settle(8);
            ASSERT_EQ(topLeft(editor().rect(window)), start[i]);
            editor().moveWindowAsUser(window, CUIPoint{start[i].x + kUserMove.x, start[i].y + kUserMove.y});
            EXPECT_TRUE(editor().closeWithTitleBar(window));
            editor().forgetClosedWindows();
            const CUIPoint was = start[i], editorAt = place.editorAt;
            const std::string moved = std::to_string(int(was.x + kUserMove.x - editorAt.x)) + " " +
                std::to_string(int(was.y + kUserMove.y - editorAt.y));
            EXPECT_EQ(storedPlace(w.record), moved);
        }
        editor().park();
    }
}

// On X11 on the windows' large screen (journey.X11WindowScales): the
// Windows* suites.
class WindowsPlaceAcrossScalesJourney : public StoredPlacesJourney {
protected:
    // The window's offset from the editor in points.
    static CUIPoint offsetFromEditor(const std::string& window)
    {
        const CViewRect w = editor().rect(window), main = editor().rect("");
        return CUIPoint{w.x - main.x, w.y - main.y};
    }
    static void expectOffset(const std::string& window, const CUIPoint& offset)
    {
        const CUIPoint now = offsetFromEditor(window);
        EXPECT_NEAR(now.x, offset.x, 1.0);
        EXPECT_NEAR(now.y, offset.y, 1.0);
    }
};

// The editor at 233, 259; Settings opened below its title bar at 164, 285, closed
// there (its record) and opened there again; the user drags it by its title
// to 860, 608. The host sets content scale 2, then 1 again: Settings stays
// where the user put it (headless, where the editor keeps its points, at
// 860, 608 throughout), not back over the editor at the stored place.
TEST_F(WindowsPlaceAcrossScalesJourney, AWindowTheUserDraggedKeepsItsPlaceAcrossAScaleChange)
{
    constexpr CUIPoint kEditorAt{233, 259}, kOpensAt{164, 285}, kDraggedTo{860, 608};
    ASSERT_TRUE(editor().moveHostWindow(kEditorAt));
    std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    ASSERT_NEAR(editor().rect(info).x, kOpensAt.x, 1.0);
    ASSERT_NEAR(editor().rect(info).y, kOpensAt.y, 1.0);
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().settle(8);
    const CUIPoint grip = editor().centre(info + kTitleArea);
    editor().drag(grip, CUIPoint{grip.x + kDraggedTo.x - kOpensAt.x, grip.y + kDraggedTo.y - kOpensAt.y});
    editor().settle(6);
    editor().park();
    ASSERT_NEAR(editor().rect(info).x, kDraggedTo.x, 1.0);
    ASSERT_NEAR(editor().rect(info).y, kDraggedTo.y, 1.0);
    const CUIPoint offset{kDraggedTo.x - kEditorAt.x, kDraggedTo.y - kEditorAt.y};
    for (const double scale : {2.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "content scale " << scale);
        ASSERT_TRUE(editor().changeContentScale(scale));
        ASSERT_EQ(editor().windowTitled(kInfoTitle), info);
        expectOffset(info, offset);
        if (editor().pass() == Pass::Headless || scale == 1.0) {
            EXPECT_NEAR(editor().rect(info).x, kDraggedTo.x, 1.0);
            EXPECT_NEAR(editor().rect(info).y, kDraggedTo.y, 1.0);
        }
    }
    EXPECT_TRUE(editor().closeWithTitleBar(info));
}

// The editor at 300, 300 (pixels at content scale 1), Settings open below
// its title bar at 231, 326; the host sets content scale 2. Settings keeps
// its offset from the editor in points: on X11, where the editor stays at
// 300, 300 pixels, Settings goes to 162, 352 pixels (where a fresh open at 2
// puts it), not to 462, 652, twice its position; headless, where the editor
// keeps its points, it stays at 231, 326. Back at 1 it is at 231, 326.
TEST_F(WindowsPlaceAcrossScalesJourney, AWindowKeepsItsOffsetFromTheEditorAcrossAScaleChange)
{
    ASSERT_TRUE(editor().moveHostWindow(kEditorInTheMiddle));
    const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
    ASSERT_FALSE(info.empty());
    editor().park();
    editor().settle(8);
    ASSERT_EQ(topLeft(editor().rect(info)), (CUIPoint{231, 326}));
    const CUIPoint offset = offsetFromEditor(info);
    {
        SCOPED_TRACE("content scale 2");
        ASSERT_TRUE(editor().changeContentScale(2.0));
        ASSERT_EQ(editor().windowTitled(kInfoTitle), info);
        expectOffset(info, offset);
        const CViewRect w = editor().rect(info);
        const CUIPoint expected = editor().pass() == Pass::X11 ? CUIPoint{162, 352} : CUIPoint{231 * 2, 326 * 2};
        EXPECT_NEAR(w.x * 2, expected.x, 1.0) << "pixels";
        EXPECT_NEAR(w.y * 2, expected.y, 1.0) << "pixels";
    }
    {
        SCOPED_TRACE("content scale 1 again");
        ASSERT_TRUE(editor().changeContentScale(1.0));
        EXPECT_NEAR(editor().rect(info).x, 231, 1.0);
        EXPECT_NEAR(editor().rect(info).y, 326, 1.0);
    }
    EXPECT_TRUE(editor().closeWithTitleBar(info));
}

} // namespace
