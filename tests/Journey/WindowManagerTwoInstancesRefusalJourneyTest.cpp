// Two instances of the effect in one host process, each with its editor and
// its Settings open: a colour scheme the settings folder refuses (a folder
// in place of the scheme's name record), chosen in one instance's Settings,
// is said over that Settings, the window the user acted in, with the
// keyboard; its OK gives the keys back there. Nothing opens over the other
// instance.
#include "Journey/JourneyHarness.h"
#include "Journey/TwoInstancesJourney.h"

#include "Core/CAppData.h"
#include "Platform/PrivateKeyCodes.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kSelector[] = ".c.settings.colors.selector";
constexpr char kNotStoredTitle[] = "Change Not Stored";
// Render ticks a store's answer may take.
constexpr int kStoreTicks = 250;

class WindowManagerTwoInstancesRefusalJourney : public TwoInstancesJourney {
protected:
    // The schemes the selector of `settings` lists.
    static std::vector<std::string> schemes(CJourneyEditor& editor, const std::string& settings)
    {
        const std::vector<std::string> names = editor.popupItems(editor.openPopup(settings + kSelector));
        editor.key(PrivateKey::kEscape);
        editor.settle(4);
        return names;
    }
    static bool keysCheckable(const CJourneyEditor& editor)
    {
        return editor.pass() == Pass::Headless || editor.underWindowManager();
    }
};

TEST_F(WindowManagerTwoInstancesRefusalJourney, ARefusedSchemeIsSaidOverTheSettingsItWasChosenIn)
{
    const std::string folder = CAppData::local()->getPrimaryFolder().toStdString();
    const std::string nameRecord = folder + "uicolor-name", aside = nameRecord + ".journey";
    // The name record back in place, whatever the rows leave.
    struct Restore {
        const std::string& record;
        const std::string& aside;
        ~Restore()
        {
            struct stat st {};
            if (::stat(aside.c_str(), &st) != 0)
                return;
            ::rmdir(record.c_str());
            std::rename(aside.c_str(), record.c_str());
        }
    } restore{nameRecord, aside};

    struct Row {
        const char* label;
        CInstance* acting;
        CInstance* other;
    } rows[] = {{"chosen in the first instance", &first_, &second_}, {"chosen in the second", &second_, &first_}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        CJourneyEditor& editor = *r.acting->editor;
        CJourneyEditor& other = *r.other->editor;
        // The other instance's Settings opened first, then this one's.
        r.other->settings = other.openWindow(kInfoTitle, kInfoButton);
        r.acting->settings = editor.openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(r.other->settings.empty());
        ASSERT_FALSE(r.acting->settings.empty());
        other.settle(6);
        editor.settle(6);
        const std::vector<std::string> names = schemes(editor, r.acting->settings);
        ASSERT_GE(names.size(), 3u) << "the list of schemes did not open";
        const std::string stored = names[0], refused = names[2];
        // The name record written: another scheme first, then the one stored.
        ASSERT_TRUE(editor.choosePopupItem(editor.openPopup(r.acting->settings + kSelector), refused));
        ASSERT_TRUE(editor.choosePopupItem(editor.openPopup(r.acting->settings + kSelector), stored));
        editor.settle(8);
        other.settle(8);
        ASSERT_TRUE(editor.modalWindow().empty() && other.modalWindow().empty());

        ASSERT_EQ(std::rename(nameRecord.c_str(), aside.c_str()), 0);
        ASSERT_EQ(::mkdir(nameRecord.c_str(), 0755), 0);
        ASSERT_TRUE(editor.choosePopupItem(editor.openPopup(r.acting->settings + kSelector), refused));
        editor.settleUntil([&] { return !editor.modalWindow().empty() || !other.modalWindow().empty(); },
                           kStoreTicks);
        other.settle(4);
        EXPECT_TRUE(other.modalWindow().empty()) << "the refusal opened over the other instance";
        const std::string notice = editor.modalWindow();
        ASSERT_FALSE(notice.empty()) << "nothing was said over the instance the scheme was chosen in";
        EXPECT_EQ(editor.attr(notice, "title"), kNotStoredTitle);
        EXPECT_TRUE(editor.isTransientFor(notice, r.acting->settings))
            << "the refusal is not over the Settings the scheme was chosen in";
        editor.settleUntil([&] { return editor.isWindowShown(notice); }, kStoreTicks);
        editor.settle(6);
        CUIPoint origin;
        editor.savePicture("scheme-refused-two-instances", editor.screen(origin));
        if (keysCheckable(editor)) {
            EXPECT_TRUE(editor.hasKeyboard(notice)) << "the refusal opened without the keyboard";
        }
        editor.click(editor.centre(notice + ".c.buttons.ok"));
        EXPECT_TRUE(editor.settleUntil([&] { return editor.modalWindow().empty(); }, 20)) << "OK left it open";
        if (!editor.modalWindow().empty())
            editor.closeAsCloseButton(editor.modalWindow());
        editor.forgetClosedWindows();
        editor.settle(12);
        other.settle(12);
        EXPECT_TRUE(editor.modalWindow().empty() && other.modalWindow().empty()) << "said twice";
        if (keysCheckable(editor)) {
            EXPECT_TRUE(editor.hasKeyboard(r.acting->settings)) << "OK did not give the keys back to the Settings";
        }
        EXPECT_EQ(editor.text(r.acting->settings + kSelector), stored) << "the refused scheme is shown";

        ASSERT_EQ(::rmdir(nameRecord.c_str()), 0);
        ASSERT_EQ(std::rename(aside.c_str(), nameRecord.c_str()), 0);
        editor.closeAsCloseButton(r.acting->settings);
        other.closeAsCloseButton(r.other->settings);
        editor.forgetClosedWindows();
        other.forgetClosedWindows();
    }
}

} // namespace
