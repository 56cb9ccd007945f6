/*
 * Fixes the text form of an error: the message comes first, then one location line for each add
 * along the way. It covers how message identifiers, placeholders and source paths are turned into
 * that text, and how the text is extracted or logged. For logging, a fixture installs a console
 * that records what it receives.
 */
#include "Core/CError.h"
#include "Core/CLog.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

std::vector<std::string> linesOf(const CError* e)
{
    std::vector<std::string> out;
    for (const CString& l : e->lines)
        out.push_back(l.toStdString());
    return out;
}

class RecordingConsole : public CConsole {
public:
    void clear() override { ++clears; }
    void write(const CString& text) override { texts.push_back(text.toStdString()); }
    std::vector<std::string> texts;
    int clears = 0;
};

// Puts the earlier console back after each test, so the global never keeps pointing at the
// fixture's destroyed member.
class ErrorLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = logConsole();
        setLogConsole(&console);
    }
    void TearDown() override { setLogConsole(previous); }
    RecordingConsole console;
    CConsole* previous = nullptr;
};

TEST(Error, MessageAndLocations)
{
    // The leading "@" word and its space are removed from the message. The path loses everything
    // up to "Sources/" and its extension.
    CError* e = CError::add(nullptr, "/x/Sources/Core/CThread.cpp", 38, CString::empty(),
                            "@zelstr_CThread_runThread_AlreadyRunning Thread is already running.");
    EXPECT_EQ(linesOf(e), (std::vector<std::string>{"Thread is already running.", "Core/CThread( 38 )"}));
    // Adding to an existing error appends only a location, giving 3 lines here.
    e = CError::add(e, "/x/Sources/Core/CWorkerThreadPool.cpp", 52);
    EXPECT_EQ(linesOf(e).back(), "Core/CWorkerThreadPool( 52 )");
    EXPECT_EQ(e->lines.count(), 3);
    CError::release(e);

    CError* empty = CError::add(nullptr, "Sources/Audio/VST/CThing.cpp", 12);
    // Without a message the first line stays as an empty string, so locations still start at index
    // 1.
    EXPECT_EQ(linesOf(empty), (std::vector<std::string>{"", "Audio/VST/CThing( 12 )"}));
    CError::release(empty);

    // Arguments go in by number, not by position: %2 becomes b, %1 becomes a and %% a single
    // percent sign. The text before the message is appended to the location after "//".
    CError* d = CError::add(nullptr, "Sources/Core/CObject.cpp", 7, CString("plugin.modMain"),
                            "@zelstr_X_y_z Value %2 of %1%%", CString("a"), CString("b"));
    EXPECT_EQ(linesOf(d), (std::vector<std::string>{"Value b of a%", "Core/CObject( 7 ) // plugin.modMain"}));
    CError::release(d);

    CError* whole = CError::add(nullptr, ZEL_HERE, CString::empty(), "@nothing-to-strip");
    // No space ends the "@" word, so the whole text is kept.
    EXPECT_EQ(linesOf(whole)[0], "@nothing-to-strip");
    EXPECT_EQ(linesOf(whole)[1].rfind("Core/ErrorTest( ", 0), 0u);
    CError::release(whole);
}

TEST(Error, TextExtraction)
{
    CString target("stale");
    // A null error returns false and still clears the target, so stale text cannot be taken for a
    // message.
    EXPECT_FALSE(CError::extractText(nullptr, target, false));
    EXPECT_TRUE(target.isEmpty());

    CError* e = CError::add(nullptr, "Sources/A/B.cpp", 1, CString::empty(), "@id First.");
    e = CError::add(e, "Sources/A/C.cpp", 2);
    EXPECT_EQ(CError::getText(e), "First.\nA/B( 1 )\nA/C( 2 )\n");
    EXPECT_TRUE(CError::extractText(e, target, false));
    // With false only the message is extracted; the true case below adds the location lines.
    EXPECT_EQ(target, "First.\n");

    CError* f = CError::add(nullptr, "Sources/A/B.cpp", 1, CString::empty(), "@id One.");
    EXPECT_TRUE(CError::extractText(f, target, true));
    EXPECT_EQ(target, "One.\nA/B( 1 )\n");
}

TEST(Error, SourceNames)
{
    // The last "Sources/" in a path counts. Without one, the parent folder and file name are used,
    // or just the name when there is no folder.
    EXPECT_EQ(CError::sourceName("/a/Sources/b/Sources/Core/CFile.cpp"), "Core/CFile");
    EXPECT_EQ(CError::sourceName("/work/tools/zel-block/main.cpp"), "zel-block/main");
    EXPECT_EQ(CError::sourceName("file.h"), "file");
}

TEST_F(ErrorLog, LogCutsLongLinesAndKeepsTheRecord)
{
    CError* e =
        CError::add(nullptr, "Sources/Core/X.cpp", 3, CString::empty(), CString(std::string(2000, 'q').c_str()));
    CError::log(e);
    ASSERT_EQ(console.texts.size(), 2u);
    // Only the logged text is cut, from 2000 characters to 1023; the error's own line keeps its
    // full length.
    EXPECT_EQ(console.texts[0], std::string(1023, 'q'));
    EXPECT_EQ(console.texts[1], "Core/X( 3 )");
    EXPECT_EQ(e->lines[0].length(), 2000u);
    CError::release(e);

    logFormat("Creating CObject '%s' (tag '%s')", "a", "core:object");
    EXPECT_EQ(console.texts.back(), "Creating CObject 'a' (tag 'core:object')");
    clearLog();
    EXPECT_EQ(console.clears, 1);
}

} // namespace
