// The undo history view over the real audio side: its buttons by the
// history's entry count and position, the positions its clicks and choices
// send (nothing changes before the answer), an undo end to end, the select
// button of a logging history, and the children it requires.

#include "UI/Controls/HistoryFixture.h"

#include <string>
#include <vector>

namespace zel::test {
namespace {

class HistoryTest : public HistoryGroupTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HistoryGroupTest::SetUp());
        history = object<CHistory>("title-bar.history");
        ASSERT_NE(history, nullptr);
    }

    // "is-disabled" of a button of `h` (".button-undo", ".button-redo").
    static bool disabled(CHistory* h, const char* button)
    {
        auto* view = dynamic_cast<CView*>(h->findObject(CString(button)));
        EXPECT_NE(view, nullptr) << button;
        return view != nullptr && view->getAttrBool(CString("is-disabled"));
    }
    static std::vector<std::string> listed(CHistory* h)
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<CValueList*>(h->findObject(CString(".history-list")));
        EXPECT_NE(list, nullptr);
        if (list != nullptr)
            for (const CString& item : list->getShownItems())
                out.push_back(item.toStdString());
        return out;
    }
    // A knob-style edit of the gain of group 1: one undo step.
    void edit(double db)
    {
        CParamBridge* gain = bridge("gain-bridge");
        gain->beginUndo(1, false, CParamBridge::kNoMergeId, nullptr, false);
        gain->setValue(1, 0, CUIParamValue::of(CAudioParamConverterGain::dbToFactor(db)));
        gain->finishUndo();
        drain();
    }
    void click(const char* button)
    {
        CAttrMap args;
        ASSERT_OK(history->findObject(CString(button))->runEvent(CString("mouse-release"), args));
    }

    CHistory* history = nullptr;
};

// The buttons by entry count n and position p: both off without entries or
// without a position, undo off at the start, redo off at the newest entry.
TEST_F(HistoryTest, TheButtonsFollowTheEntryCountAndThePosition)
{
    // As the audio side has it after set-up: only its start.
    EXPECT_EQ(listed(history), (std::vector<std::string>{"Undo history start"}));
    EXPECT_TRUE(disabled(history, ".button-undo"));
    EXPECT_TRUE(disabled(history, ".button-redo"));

    const std::vector<std::string> three{"Undo history start", "Gain change (G1)", "Gain change (G1)"};
    struct Case {
        const char* what;
        uint32_t position;
        std::vector<std::string> titles;
        bool undoOff, redoOff;
    } cases[] = {
        {"no entries", 0, {}, true, true},
        {"no position", CHistory::kNoPosition, three, true, true},
        {"only the start", 0, {"Undo history start"}, true, true},
        {"at the newest", 2, three, false, true},
        {"in the middle", 1, three, false, false},
        {"at the start", 0, three, true, false},
    };
    CHistory* logged = object<CHistory>("title-bar.history-log");
    ASSERT_NE(logged, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(deliverHistory(c.position, c.titles));
        for (CHistory* h : {history, logged}) {
            EXPECT_EQ(listed(h), c.titles);
            EXPECT_EQ(disabled(h, ".button-undo"), c.undoOff);
            EXPECT_EQ(disabled(h, ".button-redo"), c.redoOff);
        }
        // The logging history's select button shows the position.
        EXPECT_EQ(uint32_t(logged->findObject(CString(".button-select"))->getAttrInt(CString("selected-item"))),
                  c.position);
    }
}

// Two edits, an undo by the undo button: the value of the first edit is
// back and the list shows the three entries at position 1. The click only
// sends the position; the view changes with the audio side's answer.
TEST_F(HistoryTest, AnUndoClickSendsThePreviousPositionAndTheAnswerUndoesTheEdit)
{
    edit(2.0);
    edit(5.0);
    ASSERT_EQ(listed(history).size(), 3u);
    ASSERT_EQ(client->getUndoHistoryPos(), 2u);
    ASSERT_FALSE(disabled(history, ".button-undo"));
    ASSERT_TRUE(disabled(history, ".button-redo"));
    clearSent();

    click(".button-undo");
    EXPECT_EQ(sentPositions(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(client->getUndoHistoryPos(), 2u);
    EXPECT_TRUE(disabled(history, ".button-redo"));
    drain();
    EXPECT_NEAR(audioValue(audioParam(kGain), 1, 0), CAudioParamConverterGain::dbToFactor(2.0), 1e-9);
    EXPECT_EQ(listed(history).size(), 3u);
    EXPECT_EQ(client->getUndoHistoryPos(), 1u);
    EXPECT_FALSE(disabled(history, ".button-undo"));
    EXPECT_FALSE(disabled(history, ".button-redo"));

    // Redo, then a choice from the list, then one without an index and one
    // whose index is no number: back to the start.
    clearSent();
    click(".button-redo");
    drain();
    EXPECT_NEAR(audioValue(audioParam(kGain), 1, 0), CAudioParamConverterGain::dbToFactor(5.0), 1e-9);
    CAttrMap chosen;
    chosen.get("index").setInt(1);
    ASSERT_OK(history->runEvent(CString("popup-result"), chosen));
    drain();
    EXPECT_EQ(client->getUndoHistoryPos(), 1u);
    CAttrMap none;
    ASSERT_OK(history->runEvent(CString("popup-result"), none));
    drain();
    CAttrMap notANumber;
    notANumber.get("index").setText(CString("x"));
    ASSERT_OK(history->runEvent(CString("popup-result"), notANumber));
    drain();
    EXPECT_EQ(sentPositions(), (std::vector<uint32_t>{2, 1, 0, 0}));
    EXPECT_EQ(client->getUndoHistoryPos(), 0u);
    EXPECT_NEAR(audioValue(audioParam(kGain), 1, 0), CAudioParamConverterGain::dbToFactor(1.0), 1e-9);
    EXPECT_TRUE(disabled(history, ".button-undo"));
    EXPECT_FALSE(disabled(history, ".button-redo"));
}

// Each required child missing fails initChilds with the object model's
// find error naming it; a "history-list" of another class with its type
// error; ".button-select" is required only with "is-log-enabled".
TEST_F(HistoryTest, MissingChildrenFailInitChilds)
{
    struct Child {
        const char* tag;
        const char* name;
    };
    const Child list{"ui:value-list", "history-list"};
    const Child undo{"ui:view", "button-undo"};
    const Child redo{"ui:view", "button-redo"};
    const Child select{"ui:view", "button-select"};
    struct Case {
        const char* what;
        bool isLogEnabled;
        std::vector<Child> children;
        std::string error; // message start; empty: succeeds
    } cases[] = {
        {"no redo button", false, {list, undo}, "Unable to find object '.button-redo'"},
        {"no undo button", false, {list, redo}, "Unable to find object '.button-undo'"},
        {"no list", false, {undo, redo}, "Unable to find object '.history-list'"},
        {"a list of another class", false, {{"ui:view", "history-list"}, undo, redo},
         "Incompatible type of object '.history-list'"},
        {"no select button, not logging", false, {list, undo, redo}, ""},
        {"no select button, logging", true, {list, undo, redo}, "Unable to find object '.button-select'"},
        {"logging", true, {list, undo, redo, select}, ""},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObject* made = nullptr;
        const std::string name = "h" + std::to_string(n++);
        ASSERT_OK(object("title-bar")->addChild(&made, CString(CHistory::kTag), CString(name.c_str()), false));
        for (const Child& child : c.children) {
            CObject* added = nullptr;
            ASSERT_OK(made->addChild(&added, CString(child.tag), CString(child.name), false));
        }
        CAttrMap pending;
        pending.get("interface-client").setText(CString("ui.interface-client"));
        pending.get("is-log-enabled").setInt(c.isLogEnabled ? 1 : 0);
        made->setPendingAttributes(&pending);
        CError* err = made->init();
        made->setPendingAttributes(nullptr);
        err = err ? err : made->postInit();
        err = err ? err : made->initChilds();
        if (c.error.empty())
            EXPECT_OK(err);
        else
            EXPECT_ERROR_PREFIX(err, c.error, "");
    }
}

} // namespace
} // namespace zel::test
