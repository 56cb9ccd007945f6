// The links of Information and Settings (the maker's site, the update check,
// a product's page) where the desktop cannot open them: no program for web
// links, or one that finds no browser. The user is told, sees the address
// and copies it; where the link opens, nothing else shows. Headless the
// desktop answers as told; on X11 xdg-open is a stand-in on a search path
// of the journey's own (none, one that exits as xdg-open does without a
// browser, one that notes the address).
#include "Journey/JourneyHarness.h"

#include "Platform/CClipboard.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CPlatformUI.h"
#include "Platform/PrivateKeyCodes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace zel;
using namespace zel::test::journey;

namespace {

constexpr char kVendorUrl[] = "https://kestrelin.example/";
constexpr char kProductUrl[] = "https://kestrelin.example/products/zdr-330/";
constexpr char kFirstProductUrl[] = "https://kestrelin.example/products/lmt-20/";
constexpr char kWebsite[] = ".c.about.website";
constexpr char kCheck[] = ".c.about.check-update";
constexpr char kProductPage[] = ".c.products.browse.page";
constexpr int kAnswerTicks = 250;

class LinkJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        JourneyTest::SetUp();
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        const char* config = std::getenv("XDG_CONFIG_HOME");
        folder_ = std::string(config != nullptr ? config : "/tmp") + "/link-opener-" + std::to_string(::getpid());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ::setenv("PATH", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath_.c_str(), 1);
        std::filesystem::remove_all(folder_);
        if (auto* headless = dynamic_cast<CHeadlessPlatformUI*>(&CPlatformUI::instance()))
            headless->setUrlOpenOutcome(UrlOpenOutcome::Opened);
        if (const std::string info = editor().windowTitled(kInfoTitle); !info.empty())
            editor().closeAsCloseButton(info);
        JourneyTest::TearDown();
    }

    // The desktop from now on: how it fares with an address.
    void useDesktop(UrlOpenOutcome outcome)
    {
        if (auto* headless = dynamic_cast<CHeadlessPlatformUI*>(&CPlatformUI::instance())) {
            headless->setUrlOpenOutcome(outcome);
            return;
        }
        const std::filesystem::path opener = std::filesystem::path(folder_) / "xdg-open";
        std::filesystem::remove(opener);
        std::filesystem::remove(std::filesystem::path(folder_) / "opened");
        if (outcome == UrlOpenOutcome::NoOpener)
            return;
        // xdg-open's status when no browser is set up: 3, no method.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/opened\"\nexit "
                              << (outcome == UrlOpenOutcome::Opened ? 0 : 3) << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    // The address the desktop was last handed; empty when none.
    std::string lastOpened() const
    {
        if (auto* headless = dynamic_cast<CHeadlessPlatformUI*>(&CPlatformUI::instance()))
            return headless->openedUrls().empty() ? std::string() : headless->openedUrls().back();
        std::ifstream in(std::filesystem::path(folder_) / "opened");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string savedPath_, folder_;
};

TEST_F(LinkJourney, ALinkTheDesktopCannotOpenIsToldWithItsAddressToCopy)
{
    const struct {
        const char* label;
        UrlOpenOutcome desktop;
        const char* button;
        const char* url;
        const char* said; // the start of what the window says; null: no window
    } rows[] = {
        {"no opener: the maker's site", UrlOpenOutcome::NoOpener, kWebsite, kVendorUrl,
         "The link could not be opened: no program for web links"},
        {"no opener: the update check", UrlOpenOutcome::NoOpener, kCheck, kProductUrl,
         "The link could not be opened: no program for web links"},
        {"no opener: a product's page", UrlOpenOutcome::NoOpener, kProductPage, kFirstProductUrl,
         "The link could not be opened: no program for web links"},
        {"no browser: the maker's site", UrlOpenOutcome::Failed, kWebsite, kVendorUrl,
         "The link could not be opened: the desktop found no web browser"},
        {"opened: the maker's site", UrlOpenOutcome::Opened, kWebsite, kVendorUrl, nullptr},
        {"opened: the update check", UrlOpenOutcome::Opened, kCheck, kProductUrl, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        useDesktop(r.desktop);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        editor().click(editor().centre(info + r.button));
        if (r.said == nullptr) {
            EXPECT_TRUE(editor().settleUntil([&] { return lastOpened() == r.url; }, kAnswerTicks))
                    << "the desktop was handed '" << lastOpened() << "'";
            editor().settle(8);
            EXPECT_EQ(editor().modalWindow(), "") << "a window opened for a link that opened";
            continue;
        }
        std::string told;
        ASSERT_TRUE(editor().settleUntil([&] { return !(told = editor().modalWindow()).empty(); }, kAnswerTicks))
                << "nothing told that the link did not open";
        editor().settle(8);
        EXPECT_EQ(editor().text(told + kTitleArea), "Link Not Opened");
        EXPECT_EQ(editor().text(told + ".c.text").rfind(r.said, 0), 0u) << editor().text(told + ".c.text");
        EXPECT_EQ(editor().text(told + ".c.address"), r.url);
        editor().savePicture("link-not-opened", told);

        CClipboard::instance().setText("");
        editor().click(editor().centre(told + ".c.buttons.copy"));
        editor().settle(6);
        std::string copied;
        EXPECT_TRUE(CClipboard::instance().getText(copied));
        EXPECT_EQ(copied, r.url);
        EXPECT_EQ(editor().text(told + ".window-status.label"), "The address was copied to the clipboard.");

        editor().click(editor().centre(told + ".c.buttons.ok"));
        EXPECT_TRUE(editor().settleUntil([&] { return editor().modalWindow().empty(); }, 40)) << "OK left it open";
        editor().forgetClosedWindows();
    }
}

// The address copied with the pointer, the user strikes Return (or Space)
// as for any message: the keys went back to OK with the copy, so the
// message closes, and the address stays on the clipboard once.
TEST_F(LinkJourney, AfterCopyingTheAddressTheKeysCloseTheMessage)
{
    const struct {
        const char* label;
        int32_t key; // a key without a character, or 0 for Space
    } rows[] = {
        {"Return", PrivateKey::kEnter},
        {"Space", 0},
    };
    useDesktop(UrlOpenOutcome::NoOpener);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string info = editor().openWindow(kInfoTitle, kInfoButton);
        ASSERT_FALSE(info.empty());
        editor().settle(8);
        editor().click(editor().centre(info + kWebsite));
        std::string told;
        ASSERT_TRUE(editor().settleUntil([&] { return !(told = editor().modalWindow()).empty(); }, kAnswerTicks))
                << "nothing told that the link did not open";
        editor().settle(8);
        CClipboard::instance().setText("");
        editor().click(editor().centre(told + ".c.buttons.copy"));
        editor().settle(6);
        std::string copied;
        EXPECT_TRUE(CClipboard::instance().getText(copied));
        EXPECT_EQ(copied, kVendorUrl);
        ASSERT_TRUE(editor().hasKeyboard(told)) << "the message lost the keyboard with the copy";

        if (r.key != 0)
            editor().key(r.key);
        else
            editor().type(" ");
        EXPECT_TRUE(editor().settleUntil([&] { return editor().modalWindow().empty(); }, 40))
                << "the key after the copy left the message open (it copied again)";
        if (!editor().modalWindow().empty())
            editor().closeAsCloseButton(told);
        editor().forgetClosedWindows();
        editor().closeAsCloseButton(editor().windowTitled(kInfoTitle));
        editor().forgetClosedWindows();
    }
}

} // namespace
