// The link opener: xdg-open found on the search path and run without being
// waited for; what it said comes back through the loop. The search path is
// a folder of the test's own, holding a stand-in xdg-open (a shell script)
// or nothing.
#include "Platform/CLinuxMainLoop.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/Portal/CLinkOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zel {

void PrintTo(UrlOpenOutcome outcome, std::ostream* out)
{
    *out << (outcome == UrlOpenOutcome::Opened ? "Opened" : outcome == UrlOpenOutcome::NoOpener ? "NoOpener" : "Failed");
}

namespace {

class LinkOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLoop_ = CMainLoop::setInstance(&loop_);
        host_.watchMainLoop(loop_);
        bin_ = std::filesystem::path(::testing::TempDir()) /
            ("link-opener-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(bin_);
        std::filesystem::create_directories(bin_);
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        ::setenv("PATH", bin_.c_str(), 1);
        opener_ = std::make_unique<CLinkOpener>(host_);
    }
    void TearDown() override
    {
        opener_.reset();
        ::setenv("PATH", savedPath_.c_str(), 1);
        CMainLoop::setInstance(previousLoop_);
        std::filesystem::remove_all(bin_);
    }

    // A stand-in xdg-open running `body` (the shell's built-ins and
    // absolute paths only: the search path is this folder).
    void installOpener(const std::string& body)
    {
        const std::filesystem::path program = bin_ / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // Opens `url` and runs the loop until the outcome came (at most
    // `waitMs`); none when it did not come.
    std::optional<UrlOpenOutcome> open(const std::string& url, int waitMs = 5000)
    {
        std::optional<UrlOpenOutcome> outcome;
        opener_->open(url, [&outcome](UrlOpenOutcome o) { outcome = o; });
        EXPECT_FALSE(outcome.has_value()) << "told inside open";
        host_.runUntil([&] { return outcome.has_value(); }, waitMs);
        return outcome;
    }
    std::string file(const char* name) const
    {
        std::ifstream in(bin_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CLinuxMainLoop loop_;
    CMainLoop* previousLoop_ = nullptr;
    CSelectLoopHost host_;
    std::unique_ptr<CLinkOpener> opener_;
    std::filesystem::path bin_;
    std::string savedPath_;
};

TEST_F(LinkOpenerTest, TellsWhetherTheDesktopOpenedTheAddress)
{
    const struct {
        const char* desktop;
        const char* opener; // the stand-in's body; null: there is none
        UrlOpenOutcome expected;
    } cases[] = {
        {"no xdg-open", nullptr, UrlOpenOutcome::NoOpener},
        {"xdg-open opens it", "exit 0", UrlOpenOutcome::Opened},
        // xdg-open's "no method available": no browser set up.
        {"xdg-open finds no browser", "exit 3", UrlOpenOutcome::Failed},
        {"xdg-open is killed", "kill -9 $$", UrlOpenOutcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        std::filesystem::remove(bin_ / "xdg-open");
        if (c.opener != nullptr)
            installOpener(c.opener);
        EXPECT_EQ(open("https://example.org/"), c.expected);
        EXPECT_EQ(opener_->pending(), 0u);
    }
}

// xdg-open that runs the browser itself ends only with it: a status that
// comes after the browser ran a while (a browser closed by a signal, one
// that ended with a failure of its own) says nothing of the opening.
TEST_F(LinkOpenerTest, AFailureThatComesLongAfterTheOpeningCountsAsOpened)
{
    opener_ = std::make_unique<CLinkOpener>(host_, CLinkOpener::COptions{/*failureWithinMs=*/200});
    installOpener("/bin/sleep 0.6; exit 1");
    EXPECT_EQ(open("https://example.org/"), UrlOpenOutcome::Opened);
}

TEST_F(LinkOpenerTest, HandsTheAddressOnAsOneArgumentUnchanged)
{
    installOpener("printf '%s|' \"$@\" > \"${0%/*}/arguments\"");
    const std::string url = "https://example.org/a b?x=\"1\"&y='$HOME';`true`";
    EXPECT_EQ(open(url), UrlOpenOutcome::Opened);
    EXPECT_EQ(file("arguments"), url + "|");
}

TEST_F(LinkOpenerTest, AnOpenerStillRunningIsNotWaitedForAndItsAnswerGoesWithTheLinkOpener)
{
    // A browser that keeps xdg-open running: open returns at once, and
    // nothing is told while it runs.
    installOpener("/bin/sleep 1");
    std::optional<UrlOpenOutcome> outcome;
    const auto start = std::chrono::steady_clock::now();
    opener_->open("https://example.org/", [&outcome](UrlOpenOutcome o) { outcome = o; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    host_.runUntil([&] { return outcome.has_value(); }, 200);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(opener_->pending(), 1u);
    // Gone before it ended (the editor closed): nothing is told later.
    opener_.reset();
    host_.runUntil([&] { return outcome.has_value(); }, 1500);
    EXPECT_FALSE(outcome.has_value());
}

} // namespace
} // namespace zel
