#pragma once
// The file-chooser tests' world: a private bus (one dbus-daemon per test
// program), a select() loop host driving the Linux main loop, and an empty
// folder as the whole search path, into which a test installs the stand-in
// zenity or kdialog. Tests are skipped, with the reason, without dbus-daemon.

#include "Platform/CLinuxMainLoop.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/Portal/CLinuxFileChooser.h"
#include "support/portal/CTestBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zel::test {

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        bus = CTestBus::shared(whyNot);
        if (bus == nullptr)
            GTEST_SKIP() << "No private bus: " << whyNot;
        previousLoop = CMainLoop::setInstance(&loop);
        host.watchMainLoop(loop);
        bin = bus->makeFolder("bin");
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        ::setenv("PATH", bin.c_str(), 1);
        chooserLog = bus->makeFolder("log") + "/calls";
        ::setenv("ZEL_CHOOSER_LOG", chooserLog.c_str(), 1);
        ::unsetenv("ZEL_CHOOSER_ANSWER");
        ::unsetenv("ZEL_CHOOSER_STATUS");
        ::unsetenv("ZEL_CHOOSER_HOLD");
        ::unsetenv("ZEL_CHOOSER_LINGER");
        ::unsetenv("ZEL_CHOOSER_LINGER_NOTE");
        ::unsetenv("ZEL_CHOOSER_HELP_LINGER");
        ::unsetenv("ZEL_CHOOSER_IGNORE_TERM");
        ::unsetenv("ZEL_CHOOSER_HELP");
        ::unsetenv("ZEL_CHOOSER_HELP_LOG");
        ::unsetenv("ZEL_CHOOSER_HELP_GATE");
        chooser = std::make_unique<CLinuxFileChooser>(host, CLinuxFileChooser::COptions{bus->address()});
    }
    void TearDown() override
    {
        if (bus == nullptr)
            return;
        chooser.reset();
        ::setenv("PATH", savedPath.c_str(), 1);
        CMainLoop::setInstance(previousLoop);
    }

    // The stand-in program under `name` on the search path.
    void install(const char* name) { ASSERT_EQ(::symlink(ZEL_FAKE_CHOOSER, (bin + "/" + name).c_str()), 0); }
    // What the stand-in prints and its exit status.
    void scriptAnswer(const std::string& output, int status = 0)
    {
        const std::string file = bus->makeFolder("answer") + "/out";
        std::ofstream(file) << output;
        ::setenv("ZEL_CHOOSER_ANSWER", file.c_str(), 1);
        ::setenv("ZEL_CHOOSER_STATUS", std::to_string(status).c_str(), 1);
    }
    // The stand-in's runs: its name and arguments, one a line.
    std::string chooserRuns()
    {
        std::ifstream in(chooserLog);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Opens and runs the loop until the completion came (at most 5 s); the
    // completion must not run inside `open`.
    CFileDialogResult run(const CFileDialogRequest& request)
    {
        bool done = false, early = false;
        CFileDialogResult result;
        chooser->open(request, [&](const CFileDialogResult& r) {
            result = r;
            done = true;
        });
        early = done;
        EXPECT_FALSE(early) << "completed inside open";
        EXPECT_TRUE(host.runUntil([&] { return done; }, 5000)) << "no completion";
        return result;
    }
    // Runs the loop for a while (work that should not complete anything).
    void idle(int ms)
    {
        host.runUntil([] { return false; }, ms);
    }

    CTestBus* bus = nullptr;
    CLinuxMainLoop loop;
    CMainLoop* previousLoop = nullptr;
    CSelectLoopHost host;
    std::unique_ptr<CLinuxFileChooser> chooser;
    std::string bin, savedPath, chooserLog;
};

inline CFileDialogRequest dialogRequest(CFileDialogRequest::Kind kind)
{
    CFileDialogRequest request;
    request.kind = kind;
    return request;
}

} // namespace zel::test
