/*
 * Checks that a clipboard held in the process tells an empty text from no text and leaves the
 * caller's string alone when it has none, and that the shared instance can be exchanged.
 */
#include "Platform/CClipboard.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(Clipboard, ProcessClipboardHoldsOneText)
{
    CProcessClipboard clipboard;
    std::string text = "untouched";
    EXPECT_FALSE(clipboard.getText(text));
    EXPECT_EQ(text, "untouched");

    clipboard.setText("a\xC3\xA9");
    EXPECT_TRUE(clipboard.getText(text));
    EXPECT_EQ(text, "a\xC3\xA9");

    // An empty text is still a text.
    clipboard.setText("");
    EXPECT_TRUE(clipboard.getText(text));
    EXPECT_EQ(text, "");

    clipboard.clear();
    EXPECT_FALSE(clipboard.getText(text));
}

TEST(Clipboard, InstanceCanBeReplacedAndRestored)
{
    CClipboard& builtIn = CClipboard::instance();
    CProcessClipboard mine;
    CClipboard* previous = CClipboard::setInstance(&mine);
    EXPECT_EQ(previous, &builtIn);
    EXPECT_EQ(&CClipboard::instance(), &mine);
    // Null brings the built-in clipboard back; this has to happen before mine goes out of scope.
    CClipboard::setInstance(nullptr);
    EXPECT_EQ(&CClipboard::instance(), &builtIn);
}

} // namespace
} // namespace zel
