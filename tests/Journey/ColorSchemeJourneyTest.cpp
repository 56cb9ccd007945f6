// The colour-scheme selector of the information window as a user uses it:
// a press opens the list of schemes, a chosen scheme repaints the editor's
// windows and is what a new instance of the plug-in shows; "Save" writes the
// scheme in use to the file chosen in the dialog and "Load" brings a saved
// scheme back.
#include "Journey/JourneyHarness.h"

#include "Core/CAppData.h"
#include "Platform/PrivateKeyCodes.h"
#include "support/PresetFiles.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zel;
using namespace zel::test;
using namespace zel::test::journey;

namespace {

constexpr char kSelector[] = ".c.settings.colors.selector";
constexpr char kSave[] = ".c.settings.colors.save";
constexpr char kLoad[] = ".c.settings.colors.load";
constexpr char kErrorTitle[] = "Preset Not Loaded";
// The error window of a change the settings folder did not take.
constexpr char kNotStoredTitle[] = "Change Not Stored";
// The most render ticks a file chooser's answer may take to show (on X11 a
// program of its own runs).
constexpr int kChooserTicks = 250;

class ColorSchemeJourney : public JourneyTest {
protected:
    std::string openInfo() { return editor().openWindow(kInfoTitle, "window-title.settings"); }

    // Opens the selector's list: its popup's path.
    std::string openList(const std::string& info) { return editor().openPopup(info + kSelector); }
    // Opens the list and chooses the scheme `name`; false when the list does
    // not open or holds no such scheme.
    bool choose(const std::string& info, const std::string& name)
    {
        return editor().choosePopupItem(openList(info), name);
    }
    std::string shownScheme(const std::string& info) const { return editor().text(info + kSelector); }

    // The share of the window's pixels that differ between two pictures.
    double changedShare(const CJourneyEditor::CPicture& a, const CJourneyEditor::CPicture& b,
                        const std::string& in = {}) const
    {
        const CViewRect r = editor().rect(in.empty() ? std::string() : in);
        const int changed = editor().changedPixels(a, b, r, in);
        const double all = double(a.width) * a.height;
        return changed < 0 || all <= 0 ? -1.0 : changed / all;
    }

    // A file in the test's own folder.
    static std::string file(const char* name)
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        return std::string(config != nullptr ? config : "/tmp") + "/" + name;
    }
};

// Another scheme from the list: the selector shows it, the main window and
// the information window repaint in it, and a new instance of the plug-in
// opens in it. The scheme in use before is chosen back at the end (the
// first one when it is not in the list, as after an edit).
TEST_F(ColorSchemeJourney, AChosenSchemeRepaintsTheWindowsAndANewInstanceOpensInIt)
{
    std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string before = shownScheme(info);
    const std::string popup = openList(info);
    const std::vector<std::string> names = editor().popupItems(popup);
    ASSERT_GE(names.size(), 3u) << "the list of schemes did not open";
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    const std::string first = names[0], other = names[2];
    ASSERT_TRUE(choose(info, first));
    // The main window is looked at with no window over it (on X11 the
    // information window covers it).
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    const CJourneyEditor::CPicture main0 = editor().picture();

    info = openInfo();
    const CJourneyEditor::CPicture info0 = editor().picture(info);
    ASSERT_TRUE(choose(info, other));
    EXPECT_EQ(shownScheme(info), other);
    const CJourneyEditor::CPicture info1 = editor().picture(info);
    EXPECT_GT(changedShare(info0, info1, info), 0.3) << "the information window did not repaint in " << other;
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    const CJourneyEditor::CPicture main1 = editor().picture();
    EXPECT_GT(changedShare(main0, main1), 0.3) << "the main window did not repaint in " << other;
    editor().savePicture("scheme-main-" + other);

    // A new instance with a new editor.
    reopenSuite();
    ASSERT_TRUE(editor().isOpen());
    info = openInfo();
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(shownScheme(info), other) << "the new instance lost the scheme";
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    const CJourneyEditor::CPicture main2 = editor().picture();
    EXPECT_LT(changedShare(main1, main2), 0.02) << "the new instance's editor is not in " << other;

    info = openInfo();
    const bool listed = std::find(names.begin(), names.end(), before) != names.end();
    ASSERT_TRUE(choose(info, listed ? before : first));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
}

// A scheme the settings folder does not take (the records' lock files are
// blocked by folders, which stops a writer running as root too) is not shown
// as chosen: an error window says that the change was not stored, the
// selector and the editor show the scheme that is stored, and a new instance
// opens in it.
TEST_F(ColorSchemeJourney, ASchemeTheSettingsFolderDoesNotTakeIsSaidAndTheStoredOneStays)
{
    std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string before = shownScheme(info);
    const std::vector<std::string> names = editor().popupItems(openList(info));
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    ASSERT_GE(names.size(), 3u) << "the list of schemes did not open";
    const std::string stored = names[0], refused = names[2];
    ASSERT_TRUE(choose(info, stored));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    const CJourneyEditor::CPicture look = editor().picture();

    const std::string folder = CAppData::local()->getPrimaryFolder().toStdString();
    std::vector<std::string> blocked;
    for (const char* record : {"uicolor-name", "uicolor-palette"}) {
        const std::string lock = folder + record + ".lock";
        std::remove(lock.c_str());
        ASSERT_EQ(::mkdir(lock.c_str(), 0755), 0) << lock;
        blocked.push_back(lock);
    }
    info = openInfo();
    ASSERT_TRUE(choose(info, refused));
    editor().settleUntil([&] { return !editor().windowTitled(kNotStoredTitle).empty(); }, kChooserTicks);
    const std::string error = editor().windowTitled(kNotStoredTitle);
    ASSERT_FALSE(error.empty()) << "no error window";
    const std::string message = editor().attr(error, "title-message");
    EXPECT_NE(message.find("could not be stored"), std::string::npos) << message;
    EXPECT_NE(message.find("The editor shows what is stored."), std::string::npos) << message;
    editor().savePicture("scheme-not-stored", error);
    ASSERT_TRUE(editor().closeWithTitleBar(error));
    editor().settle(8);
    EXPECT_TRUE(editor().windowTitled(kNotStoredTitle).empty()) << "told twice";
    EXPECT_EQ(shownScheme(info), stored) << "the selector shows the scheme that was not stored";
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    EXPECT_LT(changedShare(look, editor().picture()), 0.02) << "the editor is not in the stored scheme";

    reopenSuite();
    ASSERT_TRUE(editor().isOpen());
    info = openInfo();
    EXPECT_EQ(shownScheme(info), stored) << "a new instance does not open in the stored scheme";
    ASSERT_TRUE(editor().closeWithTitleBar(info));

    for (const std::string& lock : blocked)
        ASSERT_EQ(::rmdir(lock.c_str()), 0) << lock;
    info = openInfo();
    const bool listed = std::find(names.begin(), names.end(), before) != names.end();
    ASSERT_TRUE(choose(info, listed ? before : stored));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
}

// A scheme is its name and its palette, stored as two records: with the
// name's record unreadable (a folder in its place), a chosen scheme is
// refused whole and said: the palette's record stays as it was, the
// selector and the editor show the stored scheme, and once the name's
// record is back a new instance opens in that scheme, name and colours.
TEST_F(ColorSchemeJourney, ASchemeThatCannotBeStoredWholeIsRefusedWholeAndSaid)
{
    std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string before = shownScheme(info);
    const std::vector<std::string> names = editor().popupItems(openList(info));
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    ASSERT_GE(names.size(), 3u) << "the list of schemes did not open";
    const std::string stored = names[0], refused = names[2];
    // Both records written: the other scheme first, then the one stored.
    ASSERT_TRUE(choose(info, refused));
    ASSERT_TRUE(choose(info, stored));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    const CJourneyEditor::CPicture look = editor().picture();

    const std::string folder = CAppData::local()->getPrimaryFolder().toStdString();
    const std::string nameRecord = folder + "uicolor-name", palette = folder + "uicolor-palette";
    const std::string paletteBefore = readFileText(palette);
    ASSERT_FALSE(paletteBefore.empty());
    const std::string aside = nameRecord + ".journey";
    ASSERT_EQ(std::rename(nameRecord.c_str(), aside.c_str()), 0);
    ASSERT_EQ(::mkdir(nameRecord.c_str(), 0755), 0);
    info = openInfo();
    ASSERT_TRUE(choose(info, refused));
    editor().settleUntil([&] { return !editor().modalWindow().empty(); }, kChooserTicks);
    const std::string error = editor().modalWindow();
    ASSERT_FALSE(error.empty()) << "nothing was said";
    EXPECT_EQ(editor().attr(error, "title"), kNotStoredTitle);
    const std::string message = editor().attr(error, "title-message");
    EXPECT_NE(message.find("\"uicolor-name\""), std::string::npos) << message;
    EXPECT_NE(message.find("The editor shows what is stored."), std::string::npos) << message;
    editor().savePicture("scheme-refused-whole", error);
    ASSERT_TRUE(editor().closeWithTitleBar(error));
    editor().settle(8);
    EXPECT_TRUE(editor().modalWindow().empty()) << "told twice";
    EXPECT_EQ(readFileText(palette), paletteBefore) << "the palette of the refused scheme was stored";
    EXPECT_EQ(shownScheme(info), stored) << "the selector shows the scheme that was not stored";
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    EXPECT_LT(changedShare(look, editor().picture()), 0.02) << "the editor is not in the stored scheme";

    ASSERT_EQ(::rmdir(nameRecord.c_str()), 0);
    ASSERT_EQ(std::rename(aside.c_str(), nameRecord.c_str()), 0);
    reopenSuite();
    ASSERT_TRUE(editor().isOpen());
    EXPECT_LT(changedShare(look, editor().picture()), 0.02) << "a new instance is not in the stored colours";
    info = openInfo();
    EXPECT_EQ(shownScheme(info), stored) << "a new instance names another scheme";
    const bool listed = std::find(names.begin(), names.end(), before) != names.end();
    ASSERT_TRUE(choose(info, listed ? before : stored));
    ASSERT_TRUE(editor().closeWithTitleBar(info));
}

// "Save" writes the scheme in use to the file chosen in the dialog; after
// another scheme, "Load" with that file brings it back.
TEST_F(ColorSchemeJourney, SaveWritesTheSchemeAndLoadBringsItBack)
{
    const CJourneyEditor::CPicture look = editor().picture();
    const std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string saved = shownScheme(info);
    const std::string path = file("journey-scheme.ccf");
    std::remove(path.c_str());

    editor().answerFileDialog(path);
    editor().click(editor().centre(info + kSave));
    // The chooser answers and the file is written in the editor's own time:
    // a busy machine stretches it.
    editor().settleUntil([&] { return readFileText(path).size() > 8; }, kChooserTicks);
    const std::string bytes = readFileText(path);
    ASSERT_GT(bytes.size(), 8u) << "Save wrote no file";
    EXPECT_EQ(bytes.substr(0, 4), "aprs") << "not a compressed preset block";

    const std::string popup = openList(info);
    const std::vector<std::string> names = editor().popupItems(popup);
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    ASSERT_GE(names.size(), 3u);
    const std::string other = names[0] == saved ? names[2] : names[0];
    ASSERT_TRUE(choose(info, other));
    ASSERT_EQ(shownScheme(info), other);

    editor().answerFileDialog(path);
    editor().click(editor().centre(info + kLoad));
    editor().settleUntil([&] { return shownScheme(info) == saved; }, kChooserTicks);
    EXPECT_EQ(shownScheme(info), saved) << "Load did not bring the saved scheme back";
    ASSERT_TRUE(editor().closeWithTitleBar(info));
    EXPECT_LT(changedShare(look, editor().picture()), 0.02) << "the editor is not in the loaded scheme";
}

// "Save" with its dialog dismissed writes nothing, and the editor goes on:
// on X11 the chooser program ends inside the host's call for the editor's
// descriptors, and the host's run loop (which fails on a change of its map
// while it dispatches) keeps running it.
TEST_F(ColorSchemeJourney, SaveWithTheDialogDismissedWritesNothingAndTheEditorGoesOn)
{
    const std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string scheme = shownScheme(info);
    const std::string path = file("journey-dismissed.ccf");
    std::remove(path.c_str());

    editor().dismissFileDialog();
    editor().click(editor().centre(info + kSave));
    editor().settle(20);
    // The window takes no input while its dialog is open: on a loaded
    // machine the chooser program may take a while to start and end.
    editor().settleUntil([&] { return !editor().anyFileDialogOpen(); }, kChooserTicks);
    ASSERT_FALSE(editor().anyFileDialogOpen()) << "the dismissed dialog did not end";
    EXPECT_FALSE(std::ifstream(path).good()) << "a dismissed Save wrote " << path;

    const std::string popup = openList(info);
    EXPECT_FALSE(editor().popupItems(popup).empty()) << "the selector no longer opens its list";
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    EXPECT_EQ(shownScheme(info), scheme);
    ASSERT_TRUE(editor().closeWithTitleBar(info));
}

// "Load" with a file that holds no scheme of this editor (text, an empty
// file, a scheme cut short, a preset of another product, a file that is not
// there) applies nothing: the scheme in use stays, the error window of the
// UI Color Presets window's "Load" says why, and the selector still opens
// its list.
TEST_F(ColorSchemeJourney, LoadingAFileThatHoldsNoSchemeShowsWhyAndChangesNothing)
{
    const std::string info = openInfo();
    ASSERT_FALSE(info.empty());
    const std::string inUse = shownScheme(info);
    // A whole scheme file, to cut short.
    const std::string whole = file("journey-whole.ccf");
    editor().answerFileDialog(whole);
    std::remove(whole.c_str());
    editor().click(editor().centre(info + kSave));
    editor().settleUntil([&] { return std::ifstream(whole, std::ios::binary).peek() != EOF; }, kChooserTicks);
    editor().settle(4);
    const std::string bytes = readFileText(whole);
    ASSERT_GT(bytes.size(), 16u);

    enum class Kind : uint8_t { Bytes, ForeignPreset, Missing };
    struct Row {
        const char* name;
        Kind kind;
        std::string content; // Bytes: the file's
        const char* reason;  // a part of the error window's message
    } rows[] = {
        {"journey-text.ccf", Kind::Bytes, "a colour scheme, honestly\n", ""},
        {"journey-empty.ccf", Kind::Bytes, "", ""},
        {"journey-cut.ccf", Kind::Bytes, bytes.substr(0, bytes.size() / 2), ""},
        {"journey-foreign.ccf", Kind::ForeignPreset, "", "belongs to another product"},
        {"journey-missing.ccf", Kind::Missing, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = file(r.name);
        std::remove(path.c_str());
        if (r.kind == Kind::Bytes)
            std::ofstream(path, std::ios::binary) << r.content;
        else if (r.kind == Kind::ForeignPreset)
            writePresetFile(path, "OtherProduct:Night");
        const CJourneyEditor::CPicture look = editor().picture(info);
        editor().answerFileDialog(path);
        editor().click(editor().centre(info + kLoad));
        editor().settleUntil([&] { return !editor().windowTitled(kErrorTitle).empty(); }, kChooserTicks);
        editor().settle(4);
        const std::string error = editor().windowTitled(kErrorTitle);
        ASSERT_FALSE(error.empty()) << "no error window";
        const std::string message = editor().attr(error, "title-message");
        EXPECT_NE(message.find(r.reason), std::string::npos) << message;
        EXPECT_FALSE(message.empty());
        editor().savePicture(std::string("scheme-load-error-") + r.name, error);
        ASSERT_TRUE(editor().closeWithTitleBar(error));
        editor().park();
        EXPECT_EQ(shownScheme(info), inUse);
        EXPECT_LT(changedShare(look, editor().picture(info), info), 0.01) << "the colours changed";
    }
    const std::string popup = openList(info);
    EXPECT_GE(editor().popupItems(popup).size(), 3u) << "the selector no longer opens its list";
    editor().key(PrivateKey::kEscape);
    editor().settle(4);
    ASSERT_TRUE(editor().closeWithTitleBar(info));
}

} // namespace
