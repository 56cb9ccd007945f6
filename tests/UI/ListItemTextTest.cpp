/*
 * Checks that a list text gains the prefix "[N/A]" under kMarkListItemNA and loses it under
 * kUnmarkListItemNA, and that marking or unmarking a second time changes nothing. A table drives
 * the plain ASCII texts, and a round trip covers a text with wider characters. The fixture starts
 * the list item texts before each test and shuts them down after it.
 */
#include "UI/CListItemText.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

class ListItemText : public ::testing::Test {
protected:
    void SetUp() override { startupListItemTexts(); }
    void TearDown() override { shutdownListItemTexts(); }
};

TEST_F(ListItemText, MarkingAndUnmarkingFollowTheSelectability)
{
    // Only the complete five-character prefix counts as a mark: "[N/A" lacks its closing bracket,
    // so marking it gives "[N/A][N/A" instead of leaving it alone.
    struct Case {
        const char* text;
        int32_t flag;
        const char* expected;
    } cases[] = {
        {"Gray", kMarkListItemNA, "[N/A]Gray"},
        {"[N/A]Gray", kUnmarkListItemNA, "Gray"},
        {"[N/A]Gray", kMarkListItemNA, "[N/A]Gray"}, // already marked
        {"Gray", kUnmarkListItemNA, "Gray"},         // nothing to take off
        {"", kMarkListItemNA, "[N/A]"},
        {"[N/A", kMarkListItemNA, "[N/A][N/A"},
        {"[N/A]", kUnmarkListItemNA, ""},
        // the separator is not selectable: it stays under 0 and loses its
        // first five characters under 1
        {"[IMG=is.button#HR:Action]", kMarkListItemNA, "[IMG=is.button#HR:Action]"},
        {"[IMG=is.button#HR:Action]", kUnmarkListItemNA, "is.button#HR:Action]"},
        // any other flag leaves the text as it is
        {"Gray", 2, "Gray"},
        {"[N/A]Gray", -1, "[N/A]Gray"},
        {"[N/A]Gray", 7, "[N/A]Gray"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markListItemNA(CString(c.text), c.flag).toStdString(), c.expected)
            << "\"" << c.text << "\" flag " << c.flag;
}

TEST_F(ListItemText, WideTextsAreMarkedAndUnmarkedAlike)
{
    const CString wide = CString::fromUtf8("Gr\xc3\xbcn \xe2\x82\xac"); // "Grün €"
    const CString marked = markListItemNA(wide, kMarkListItemNA);
    EXPECT_EQ(marked.toStdString(), "[N/A]Gr\xc3\xbcn \xe2\x82\xac");
    EXPECT_FALSE(isSelectableListItem(marked));
    EXPECT_EQ(markListItemNA(marked, kUnmarkListItemNA).toStdString(), wide.toStdString());
}

} // namespace
