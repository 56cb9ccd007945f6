// The windows opened from Settings (Global Settings, the change history,
// the colour editor) with Settings at its stored place 700, 450 on a
// screen of 1920 x 1080, which leaves room above Settings and on its left,
// less below it and on its right than most of them need: in every order,
// at a UI scale of 100 % and 125 %, each opens where it covers neither
// Settings nor a window opened before it, on whichever side the screen
// has room for it, and covers one only where the screen has no such place.
// Headless, and on X11 on a screen of that size with and without openbox
// (journey.X11SettingsWindows, journey.X11WindowManagerSettingsWindows).

#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Core/UIScaleSetting.h"
#include "Platform/CPlatformUI.h"
#include "support/ZelTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kSettingsRecord[] = "winpos-plugin-settings";
const char* const kOpenedRecords[] = {"winpos-settings-global-settings", "winpos-settings-whatsnew",
                                      "winpos-settings-uicolor-editor"};
// Where the user left Settings.
constexpr CUIPoint kSettingsAt{700, 450};
// Less than this (points) across is no cover: places are whole pixels.
constexpr double kCoverTolerance = 1.0;

struct CSettingsWindow {
    const char* title;
    const char* button; // in Settings
};
const CSettingsWindow kGlobal{"Global Settings", ".c.settings.global"};
const CSettingsWindow kHistory{"ZDR-330 Version Change History", ".c.about.whatsnew"};
const CSettingsWindow kColors{"UI Color Editor", ".c.settings.colors.options"};

void forgetPlaces()
{
    for (CAppData* store : {CAppData::local(), CAppData::global()}) {
        CAppData::writeString(store, CString(kSettingsRecord), CString(), nullptr);
        for (const char* name : kOpenedRecords)
            CAppData::writeString(store, CString(name), CString(), nullptr);
    }
}

bool covers(const CViewRect& a, const CViewRect& b)
{
    const double across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return across > kCoverTolerance && down > kCoverTolerance;
}

// Whether `a` lies over the whole of `b`.
bool hides(const CViewRect& a, const CViewRect& b)
{
    return a.x <= b.x && a.y <= b.y && a.x + a.width >= b.x + b.width && a.y + a.height >= b.y + b.height;
}

// Whether a window of `size` fits somewhere on `visible` without covering
// any of `taken`. Where one fits, one fits with its left edge on the
// screen's or a window's right edge and its top on the screen's top or a
// window's bottom (slide it left and up until it meets them).
bool roomFor(const CViewRect& size, const CUIRect& visible, const std::vector<CViewRect>& taken)
{
    std::vector<double> xs{visible.x}, ys{visible.y};
    for (const CViewRect& t : taken) {
        xs.push_back(t.x + t.width);
        ys.push_back(t.y + t.height);
    }
    for (const double x : xs)
        for (const double y : ys) {
            const CViewRect at{x, y, size.width, size.height};
            if (x + size.width > visible.x + visible.width + kCoverTolerance ||
                y + size.height > visible.y + visible.height + kCoverTolerance)
                continue;
            if (std::none_of(taken.begin(), taken.end(), [&](const CViewRect& t) { return covers(at, t); }))
                return true;
        }
    return false;
}

std::string describe(const CViewRect& r)
{
    return std::to_string(int(r.x)) + ", " + std::to_string(int(r.y)) + " (" + std::to_string(int(r.width)) +
        " x " + std::to_string(int(r.height)) + ")";
}

} // namespace

class WindowManagerSettingsWindowsJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        uiScaleBefore_ = CAppData::readString(CAppData::local(), CString(kUIScaleRecord), CString());
        forgetPlaces();
    }
    void TearDown() override
    {
        forgetPlaces();
        CAppData::writeString(CAppData::local(), CString(kUIScaleRecord), uiScaleBefore_, nullptr);
        if (editor().isOpen()) {
            editor().forgetClosedWindows();
            reopenEditor();
        }
        JourneyTest::TearDown();
    }

    // Settings opened at kSettingsAt from its record (its offset from the
    // editor over the editor's visual scale); its path.
    static std::string openSettings(double uiScale)
    {
        const CViewRect main = editor().rect("");
        const std::string record = std::to_string(std::lround((kSettingsAt.x - main.x) / uiScale)) + " " +
            std::to_string(std::lround((kSettingsAt.y - main.y) / uiScale));
        CAppData::writeString(CAppData::local(), CString(kSettingsRecord), CString(record.c_str()), nullptr);
        const std::string settings = editor().openWindow(kInfoTitle, kInfoButton);
        editor().settle(8);
        return settings;
    }

    CString uiScaleBefore_;
};

TEST_F(WindowManagerSettingsWindowsJourney, WindowsOpenedFromSettingsCoverNoneWhereTheScreenHasRoom)
{
    const std::vector<std::vector<CSettingsWindow>> orders = {
        {kGlobal, kHistory, kColors}, {kGlobal, kColors, kHistory}, {kHistory, kGlobal, kColors},
        {kHistory, kColors, kGlobal}, {kColors, kGlobal, kHistory}, {kColors, kHistory, kGlobal},
    };
    const std::vector<CScreenInfo> screens = CPlatformUI::instance().screens();
    ASSERT_FALSE(screens.empty());
    const CUIRect visible = screens.front().visibleFrame;
    for (const double uiScale : {1.0, 1.25}) {
        CAppData::writeString(CAppData::local(), CString(kUIScaleRecord),
                              CString(uiScale == 1.0 ? "1" : "1.25"), nullptr);
        reopenEditor();
        ASSERT_TRUE(editor().isOpen());
        for (size_t o = 0; o < orders.size(); ++o) {
            const std::vector<CSettingsWindow>& order = orders[o];
            std::string label = "UI scale " + std::to_string(int(uiScale * 100)) + " %:";
            for (const CSettingsWindow& w : order)
                label += std::string(" ") + w.title + ",";
            SCOPED_TRACE(label);
            const std::string settings = openSettings(uiScale);
            ASSERT_FALSE(settings.empty());
            const CViewRect s = editor().rect(settings);
            ASSERT_NEAR(s.x, kSettingsAt.x, 1.0);
            ASSERT_NEAR(s.y, kSettingsAt.y, 1.0);
            std::vector<std::string> opened{settings};
            std::vector<CViewRect> taken{s};
            for (const CSettingsWindow& w : order) {
                SCOPED_TRACE(w.title);
                editor().raiseWindow(settings); // its button shown
                const std::string window = editor().openWindow(w.title, settings + w.button);
                ASSERT_FALSE(window.empty()) << "did not open";
                editor().settle(8);
                opened.push_back(window);
                const CViewRect at = editor().rect(window);
                EXPECT_TRUE(at.x >= visible.x && at.y >= visible.y &&
                            at.x + at.width <= visible.x + visible.width + kCoverTolerance &&
                            at.y + at.height <= visible.y + visible.height + kCoverTolerance)
                        << "off the screen at " << describe(at);
                // Where the screen has no room, it still leaves part of
                // each window seen.
                const bool room = roomFor(at, visible, taken);
                for (const CViewRect& t : taken) {
                    EXPECT_FALSE(room && covers(at, t)) << "at " << describe(at) << " over " << describe(t);
                    EXPECT_FALSE(hides(at, t)) << "at " << describe(at) << " hides " << describe(t);
                }
                taken.push_back(at);
            }
            CUIPoint origin;
            editor().savePicture("settings-windows-" + std::to_string(int(uiScale * 100)) + "-" + std::to_string(o),
                                 editor().screen(origin));
            for (auto it = opened.rbegin(); it != opened.rend(); ++it)
                editor().closeAsCloseButton(*it);
            editor().forgetClosedWindows();
            forgetPlaces();
        }
    }
}
