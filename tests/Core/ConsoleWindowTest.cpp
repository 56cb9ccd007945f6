/*
 * Checks that the console keeps only its newest lines, builds its display text from them, and
 * accepts log output from several threads while its own thread runs. Log lines reach a console
 * through the global that setLogConsole sets, so the test that swaps it restores the earlier one.
 */
#include "Core/CConsoleWindow.h"
#include "Core/CLog.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zel;

TEST(ConsoleWindow, KeepsTheLast250Lines)
{
    CConsoleWindow console;
    console.clear(); // empty: nothing happens
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_EQ(console.displayText().toStdString(), "\r");

    for (int i = 0; i < 300; ++i)
        console.write(CString::fromInt(i));
    const CStringArray lines = console.lines();
    ASSERT_EQ(lines.count(), 250);
    // 300 writes push out 0 to 49, so index 0 holds 50 and index 249 holds 299.
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(lines[i].toInt(-1), 50 + i);

    console.clear();
    console.write("a");
    console.write(CString::fromUtf8("\xe2\x82\xac"));
    EXPECT_EQ(console.displayText().toStdString(), "a\r\xe2\x82\xac\r\r");
}

TEST(ConsoleWindow, MirrorsTheLogFromSeveralThreads)
{
    CConsoleWindow console;
    ASSERT_OK(console.runThread(false));
    EXPECT_EQ(CThread::getThreadName(console.handle()), "console");
    CConsole* previous = logConsole();
    setLogConsole(&console);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                logFormat("line %d", i);
        });
    for (auto& w : writers)
        w.join();
    // 4 writers of 100 lines make 400, well past the limit, so the count is exact however the
    // threads interleave.
    EXPECT_EQ(console.lines().count(), 250);
    clearLog();
    EXPECT_TRUE(console.lines().isEmpty());
    // The global must stop pointing at this local console before it is destroyed.
    setLogConsole(previous);
    console.stopThread();
    EXPECT_FALSE(console.isRunning());
}

TEST(ConsoleWindow, DestroyingWithoutOrWhileRunning)
{
    {
        CConsoleWindow never; // never started: the destructor does not block
    }
    auto* running = new CConsoleWindow();
    ASSERT_OK(running->runThread(false));
    running->write("x");
    delete running; // stops and joins the thread
}
