// The Preset Manager's rename box with a name longer than the box: the text
// scrolls sideways to keep the caret in view while the name is typed, End
// and Home move the caret to either end of the name and show it there, and
// Return stores the whole name.

#include "Journey/PresetManagerJourney.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewArea.h"
#include "support/SharedBankFixture.h"

#include <string>

using namespace zel;
using namespace zel::test::journey;

namespace {

// Far longer than the bank list is wide.
constexpr char kLongName[] = "A bank whose name runs on well past the right edge of its box";

class PresetRenameJourney : public PresetManagerJourney {
public:
    static void TearDownTestSuite()
    {
        CError::logAndRelease(test::writeSharedBanks({}));
        JourneyTest::TearDownTestSuite();
    }

protected:
    CTextView* readout(const std::string& box) const { return editor().find<CTextView>(box + ".readout"); }

    // Whether the caret, as drawn, lies inside the part of the box that
    // shows text (window pixels).
    static ::testing::AssertionResult caretShown(CTextView* view)
    {
        if (view == nullptr || view->getArea() == nullptr)
            return ::testing::AssertionFailure() << "no rename box";
        const CViewRect& frame = view->getArea()->getFrameRect();
        const CViewRect& clip = view->getArea()->getClipRect();
        const double caret = frame.x + view->getWrapper()->caret.x;
        if (caret >= clip.x && caret + CTextWrapper::kCaretWidth <= clip.x + clip.width)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the caret at " << caret << " px, the box shows " << clip.x << " to "
                                             << clip.x + clip.width;
    }
};

TEST_F(PresetRenameJourney, ALongNameScrollsWithTheCaretAndEndAndHomeReachItsEnds)
{
    CError::logAndRelease(test::writeSharedBanks({}));
    const std::string manager = openManager();
    ASSERT_FALSE(manager.empty());
    const std::string list = manager + kBankList;
    editor().click(editor().centre(manager + ".c.banks.buttons.add"));
    editor().settle(20);
    const std::string box = list + ".temp-editbox";
    ASSERT_NE(readout(box), nullptr) << "no rename box";

    editor().type(kLongName);
    editor().settle(4);
    CTextView* view = readout(box);
    ASSERT_NE(view, nullptr);
    const uint32_t length = uint32_t(std::string(kLongName).size());
    double textWidth = 0.0, textHeight = 0.0;
    view->getWrapper()->getTextSize(textWidth, textHeight);
    ASSERT_GT(textWidth, view->getArea()->getClipRect().width) << "the name is not longer than the box";
    EXPECT_EQ(view->getWrapper()->caret.index, length);
    EXPECT_TRUE(caretShown(view)) << "typed";
    const CViewRect shown = editor().rect(box);
    const CJourneyEditor::CPicture atEnd = editor().picture(manager);
    editor().savePicture("rename-long-typed", manager);

    // The last characters typed show: one more changes the box's pixels.
    editor().type("!");
    editor().settle(4);
    EXPECT_TRUE(caretShown(view)) << "one more typed";
    EXPECT_GT(editor().changedPixels(atEnd, editor().picture(manager), shown, manager), 0)
        << "the character typed last is not shown";
    editor().key(PrivateKey::kBackspace);
    editor().settle(4);

    struct Row {
        const char* what;
        int32_t key;
        uint32_t index;
    } rows[] = {{"Home", PrivateKey::kHome, 0u}, {"End", PrivateKey::kEnd, length}};
    CJourneyEditor::CPicture before = editor().picture(manager);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        editor().key(r.key);
        editor().settle(4);
        EXPECT_EQ(view->getWrapper()->caret.index, r.index);
        EXPECT_TRUE(caretShown(view));
        const CJourneyEditor::CPicture after = editor().picture(manager);
        EXPECT_GT(editor().changedPixels(before, after, shown, manager), 0) << "the box shows the same";
        editor().savePicture(std::string("rename-long-") + r.what, manager);
        before = after;
    }

    editor().key(PrivateKey::kEnter);
    editor().settle(12);
    EXPECT_EQ(selectedText(kBankList), kLongName);
    closeManager();
}

} // namespace
