// A host that embeds through XEmbed (X11 pass only): the host's window
// acts as the embedder. It announces itself to the editor's window and
// activates it; a pointer click on a knob's read-out opens the edit box,
// which asks the embedder for the key focus (XEMBED_REQUEST_FOCUS) and
// takes the X focus as well (an embedder's toolkit may hand on only the
// keys its shortcuts leave); the embedder gives the focus
// (XEMBED_FOCUS_IN), takes the X focus back to its own window and hands the
// keys the user types (XTEST) on to the editor's window, as an embedder
// that keeps the X focus does. "2.5" and Return reach the read-out and the
// host receives one gesture with the value.

#include "Journey/JourneyHarness.h"

#include "CProbe.h"

#include <vector>

using namespace zel;
using namespace zel::test::journey;

namespace {

// The protocol's message numbers, and the detail of XEMBED_FOCUS_IN that
// keeps the client's own focus ("current").
constexpr uint32_t kEmbeddedNotify = 0, kWindowActivate = 1, kRequestFocus = 3, kFocusIn = 4, kFocusOut = 5;
constexpr uint32_t kFocusCurrent = 0;
constexpr uint32_t kXkReturn = 0xFF0D;
constexpr uint32_t kPointerRoot = 1; // the X focus follows the pointer
// Run-loop stretches (20 ms each on X11) to wait for the editor's message.
constexpr int kMessageWaitTicks = 100;

class XEmbedJourney : public JourneyTest {
protected:
    void SetUp() override
    {
        if (currentPass() != Pass::X11)
            GTEST_SKIP() << "XEmbed is an X11 protocol: the X11 pass runs it";
        JourneyTest::SetUp();
    }

    // The XEmbed messages the editor sent to the host's window, waiting up
    // to kMessageWaitTicks for the first.
    static std::vector<uint32_t> messagesToEmbedder()
    {
        std::vector<uint32_t> seen;
        for (int i = 0; i < kMessageWaitTicks && seen.empty(); ++i) {
            editor().settle(1);
            for (uint32_t m : editor().probe()->takeXEmbedMessages(editor().hostWindow()))
                seen.push_back(m);
        }
        return seen;
    }
};

TEST_F(XEmbedJourney, AClickOnAReadoutAsksTheEmbedderForTheKeysAndTheTypedValueReachesTheHost)
{
    x11check::CProbe& probe = *editor().probe();
    const uint32_t embedder = editor().hostWindow();
    const uint32_t window = editor().editorWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(probe.property32(window, "_XEMBED_INFO"), (std::vector<uint32_t>{0, 1}));
    probe.sendXEmbed(window, kEmbeddedNotify, 0, embedder, 0);
    probe.sendXEmbed(window, kWindowActivate, 0, 0, 0);
    editor().settle(4);
    probe.takeXEmbedMessages(embedder);
    const uint32_t focusBefore = probe.inputFocus();

    const std::string readout = paths::bandGroup("column-lo") + ".readout";
    const std::string box = readout + ".temp-editbox";
    const uint32_t id = uint32_t(host().paramId("Lo"));
    editor().click(editor().centre(readout));
    EXPECT_EQ(messagesToEmbedder(), (std::vector<uint32_t>{kRequestFocus}));
    ASSERT_NE(editor().find(box), nullptr);
    // The editor's window takes the X focus while the box is open.
    EXPECT_NE(focusBefore, window);
    EXPECT_EQ(probe.inputFocus(), window);
    editor().savePicture("xembed-readout-box");

    // The embedder gives the focus; the keyboard's keys come to the
    // embedder's window (the pointer outside the editor) and it hands each
    // press and release on.
    probe.sendXEmbed(window, kFocusIn, kFocusCurrent, 0, 0);
    probe.watchKeys(embedder);
    probe.focus(embedder);
    editor().park();
    for (uint32_t keysym : {uint32_t('2'), uint32_t('.'), uint32_t('5'), kXkReturn}) {
        ASSERT_TRUE(probe.key(keysym));
        EXPECT_EQ(probe.forwardKeys(embedder, window), 2) << keysym;
        editor().settle(1);
    }
    editor().settle(4);
    const std::vector<CHostEdit> edits = host().takeEdits();
    host().process();
    EXPECT_EQ(editor().find(box), nullptr);
    EXPECT_EQ(editor().text(readout), "2.5");
    const CGestureSummary s = summarise(edits, id);
    EXPECT_EQ(s.gestures, 1) << ::testing::PrintToString(edits);
    EXPECT_EQ(s.otherIds, 0) << ::testing::PrintToString(edits);
    EXPECT_EQ(host().valueText(id, host().normalized(id)), "2.5");
    editor().savePicture("xembed-readout-typed");

    // The embedder takes the focus back; the value stays.
    probe.sendXEmbed(window, kFocusOut, 0, 0, 0);
    editor().settle(2);
    EXPECT_EQ(editor().text(readout), "2.5");
    EXPECT_TRUE(host().takeEdits().empty());

    probe.focus(kPointerRoot);
    host().automate(id, host().defaultNormalized(id));
    host().process();
    editor().settle(4);
}

} // namespace
