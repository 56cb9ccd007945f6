#pragma once
// Main thread only.
//
// The journeys of the editor's question and error windows: the ways a user
// meets one (the Preset Manager's Delete question, the Load error of a
// damaged bank and of a damaged colour scheme), in a fixture that forgets
// where the windows were left and closes them after each test.

#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Platform/PrivateKeyCodes.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace zel::test::journey {

inline constexpr char kBankAdd[] = ".c.banks.buttons.add";
inline constexpr char kBankDelete[] = ".c.banks.buttons.delete";
inline constexpr char kBankLoad[] = ".c.banks.buttons.load";
inline constexpr char kSchemeLoad[] = ".c.settings.colors.load";
inline constexpr char kYes[] = ".c.buttons.yes";
// Render ticks a modal window may take to open (a file chooser's answer on
// X11 comes from a program of its own).
inline constexpr int kModalOpenTicks = 250;

class ModalWindowsJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        forgetStoredPlaces();
    }
    void TearDown() override
    {
        if (editor().isOpen()) {
            for (int i = 0; i < 4 && !editor().modalWindow().empty(); ++i)
                editor().closeAsCloseButton(editor().modalWindow());
            for (const char* title : {kPresetsTitle, kInfoTitle})
                if (const std::string window = editor().windowTitled(title); !window.empty())
                    editor().closeAsCloseButton(window);
            editor().park();
        }
        forgetStoredPlaces();
        JourneyTest::TearDown();
    }

    // The records of where the user left the windows.
    static void forgetStoredPlaces()
    {
        for (const char* name : {"winpos-plugin-settings", "winpos-plugin-preset-manager"})
            CAppData::writeString(CAppData::local(), CString(name), CString(), nullptr);
    }
    // A file in the test's own folder that is no file of the editor's.
    static std::string damagedFile(const char* name)
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const std::string path = std::string(config != nullptr ? config : "/tmp") + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "not what it claims to be\n";
        return path;
    }
    // Until a modal window is open and on the screen: a click that comes
    // before the window manager has shown it lands on what is under it.
    static void settleUntilModalShown()
    {
        editor().settleUntil(
            [] {
                const std::string modal = editor().modalWindow();
                return !modal.empty() && editor().isWindowShown(modal);
            },
            kModalOpenTicks);
    }
    // The Preset Manager open with a bank of the user's own (its Yes
    // deletes it), and its Delete question asked; the manager's path.
    static std::string askDelete()
    {
        const std::string manager = editor().openWindow(kPresetsTitle, kPresetsButton);
        editor().settle(8);
        editor().click(editor().centre(manager + kBankAdd));
        editor().settle(12);
        editor().key(PrivateKey::kEnter);
        editor().settle(8);
        editor().click(editor().centre(manager + kBankDelete));
        settleUntilModalShown();
        return manager;
    }
    // The window `title` open (with a click on `button` when it is not), a
    // damaged file loaded with its `load` button; the window's path.
    static std::string loadDamaged(const char* title, const char* button, const char* load, const char* file)
    {
        const std::string window = editor().openWindow(title, button);
        editor().settle(8);
        editor().answerFileDialog(damagedFile(file));
        editor().click(editor().centre(window + load));
        settleUntilModalShown();
        return window;
    }
};

} // namespace zel::test::journey
