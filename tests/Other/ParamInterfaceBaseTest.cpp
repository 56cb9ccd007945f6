// The interface base's parameter and undo messages, sent raw through an
// in-process client connector; the answers are read from the client's queue.

#include "InterfaceInstance.h"

namespace zel::test {
namespace {

using basemsg::kChangeParam;
using basemsg::kCreateUndoData;
using basemsg::kListenParam;
using basemsg::kRemoveUndoData;
using basemsg::kSubmitUndoData;

// The helpers' bool tells only that the message was taken without an error, not that it changed
// anything: a repeated listen id or a record with the wrong layout also gives true. Tests
// therefore check values, edits, history and the client's queue, which they drain first where
// setup left answers in it.
class ParamInterfaceBase : public OneConnectorTest {
protected:
    bool listen(const char* name, uint32_t id) { return sendListen(kListenParam, name, id); }
    bool change(uint32_t id, uint32_t undoId, int32_t group, int32_t element, double v,
                CAudioParamLayout layout = {1, ParamDataType::kFloat, false, false})
    {
        CParamMessageWriter m(kChangeParam);
        m.u32(id).u32(undoId);
        // Sends one value per slot of an element, all equal to v: with an element size of 2, v
        // goes out twice.
        writeChange(m, group, element, std::vector<double>(size_t(layout.elementSize), v), layout);
        return send(connector, m);
    }
    bool createUndo(uint32_t undoId, const char* title)
    {
        CParamMessageWriter m(kCreateUndoData);
        // The last field is the merge id, which has to be sent: a create without it fails.
        m.u32(undoId).string(title).u32(0).u32(0xFFFFFFFFu);
        return send(connector, m);
    }
    // Sends any message made of a number and perhaps a title, so tests also use it with a listener
    // id, a history position or a client id in place of undoId. A null title leaves the field out;
    // an empty one is still written, because a submit without a title field fails.
    bool endUndo(const char* name, uint32_t undoId, const char* title = nullptr)
    {
        CParamMessageWriter m(name);
        m.u32(undoId);
        if (title != nullptr)
            m.string(title);
        return send(connector, m);
    }
    // The names of what the client received since the last call.
    std::vector<std::string> received() { return messageNames(takeAll(0)); }
};

// One "update-param" as the client reads it: listener id, change header,
// values.
struct Update {
    uint32_t id;
    int32_t group, first, count;
    uint32_t setCount;
    std::vector<double> values;
};

Update readUpdate(PayloadReader& p)
{
    // Braces evaluate their initialisers left to right, so the reads follow the wire order; with a
    // call's parentheses the order would not be fixed.
    Update u{p.u32(), p.i32(), p.i32(), p.i32(), p.u32(), {}};
    const int32_t size = p.i32();
    p.i32(); // data type
    p.u32();
    p.u32();
    // The count is in elements and the size in values per element, so 2 elements of size 2 mean 4
    // doubles.
    for (int32_t i = 0; i < u.count * size; ++i)
        u.values.push_back(p.f64());
    return u;
}

TEST_F(ParamInterfaceBase, AThreeGroupParameterAnswersItsInfoThenEachGroupInOrder)
{
    setValue(kOutGain, 1, 2.5);
    setValue(kOutGain, 2, -1.5);
    takeAll(0);
    ASSERT_TRUE(listen(kOutGain, 1));
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(messageNames(answers),
              (std::vector<std::string>{"update-param-info", "update-param", "update-param", "update-param"}));
    PayloadReader info(answers[0]);
    EXPECT_EQ(info.u32(), 1u);
    EXPECT_EQ(info.u32(), 1u); // has-description
    for (int g = 0; g < 3; ++g) {
        // answers[0] is the info, so the update of group g sits at g + 1.
        PayloadReader p(answers[size_t(g + 1)]);
        const Update u = readUpdate(p);
        EXPECT_EQ(u.id, 1u);
        EXPECT_EQ(u.group, g);
        EXPECT_TRUE(p.atEnd());
    }
    PayloadReader g2(answers[3]);
    EXPECT_EQ(readUpdate(g2).values, (std::vector<double>{-1.5}));
}

TEST_F(ParamInterfaceBase, AOneValueUpdateIsSixtyBytesAndStaysInline)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    takeAll(0);
    setValue(kOutGain, 0, 3.0);
    // Taken as raw bytes because the size is what matters here: 16 for the name, 4 for the id, 32
    // of header and 8 for the value.
    CBuffer m;
    ASSERT_TRUE(baseConnector->takeMessage(0, m));
    EXPECT_EQ(decodeMessage(m).name, "update-param");
    EXPECT_EQ(m.size(), 60u);
    EXPECT_LE(m.size(), CBuffer::kInline); // held in the buffer's inline area
}

TEST_F(ParamInterfaceBase, ARepeatedListenIdAnswersNothingAndKeepsTheFirstListener)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    takeAll(0);
    // A different parameter under the id in use: the message succeeds but gets no answer. The
    // later update from kOutGain and the count of 1 show that the first listener is still the one
    // attached.
    ASSERT_TRUE(listen("plugin.modMain.bypass-enable", 1));
    EXPECT_TRUE(received().empty());
    setValue(kOutGain, 0, 1.0);
    EXPECT_EQ(received(), (std::vector<std::string>{"update-param"}));
    EXPECT_EQ(base->paramListenerCount(), 1u);
}

TEST_F(ParamInterfaceBase, AnUndefinedParameterAnswersWithoutDescriptionUntilADefinitionArrives)
{
    ASSERT_TRUE(listen(kUndefined, 1));
    const std::vector<LoggedMessage> first = takeAll(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "update-param-info");
    PayloadReader p(first[0]);
    EXPECT_EQ(p.u32(), 1u);
    EXPECT_EQ(p.u32(), 0u);
    EXPECT_EQ(p.u32(), 0u);
    EXPECT_TRUE(p.atEnd());

    auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(CString("audio.modMain.modZDR33.outgain")));
    ASSERT_NE(def, nullptr);
    // Borrows the output gain's definition. The listener attached earlier is told again, now with
    // the description flag set, and the info has to be the first message it gets.
    param(kUndefined)->setDefinition(def->getInfo(), nullptr, {});
    const std::vector<LoggedMessage> later = takeAll(0);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].name, "update-param-info");
    PayloadReader q(later[0]);
    EXPECT_EQ(q.u32(), 1u);
    EXPECT_EQ(q.u32(), 1u); // has-description
}

TEST_F(ParamInterfaceBase, AnswersForAnIdWithUpperHalfFFFFReachEveryClient)
{
    addConnector();
    // The upper 16 bits bear on who is answered: ids such as 1, with 0 there, are answered to
    // client 0, while 0xFFFF reaches both queues.
    ASSERT_TRUE(listen(kOutGain, 0xFFFF0001u));
    EXPECT_FALSE(takeAll(0).empty());
    EXPECT_FALSE(takeAll(1).empty());
}

TEST_F(ParamInterfaceBase, ChangesUnderOneUndoGroupBeginEachEditOnceAndSubmitEndsIt)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    ASSERT_TRUE(change(1, 7, 0, 0, 2.0));
    // Same group and element as before, so there is no second begin: the host sees one edit for
    // the whole drag.
    ASSERT_TRUE(change(1, 7, 0, 0, 3.0));
    EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.modMain.modZDR33.outgain 0 0"}));
    takeAll(0);
    // The empty title keeps "Drag". The queue was drained just before, so its one message shows
    // that submitting announces the new history but does not repeat the value.
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, ""));
    EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.modMain.modZDR33.outgain 0 0",
                                                     "end plugin.modMain.modZDR33.outgain 0 0"}));
    // The titles in order, then the current position after the @: 1 is the state after the first
    // entry, 0 the start.
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Drag", "@1"}));
    EXPECT_DOUBLE_EQ(value(kOutGain), 3.0);
    EXPECT_EQ(received(), (std::vector<std::string>{"update-undo-history"}));
    EXPECT_EQ(base->openUndoCount(), 0u);
}

TEST_F(ParamInterfaceBase, ASubmitTitleReplacesTheCreationTitle)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    ASSERT_TRUE(change(1, 7, 0, 0, 2.0));
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, "Output gain"));
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Output gain", "@1"}));
}

TEST_F(ParamInterfaceBase, UndoIdZeroChangesTheValueWithoutUndoOrEdit)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    takeAll(0);
    // Undo id 0 stands for no group: the value changes, but the history gains no entry and the
    // host gets no begin or end.
    ASSERT_TRUE(change(1, 0, 0, 0, 4.0));
    EXPECT_DOUBLE_EQ(value(kOutGain), 4.0);
    EXPECT_TRUE(base->edits.empty());
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "@0"}));
    // The sender's own listener hears the change.
    EXPECT_EQ(received(), (std::vector<std::string>{"update-param"}));
}

TEST_F(ParamInterfaceBase, RemovingAnUndoGroupKeepsValuesAndHistoryButEndsItsEdits)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    ASSERT_TRUE(change(1, 7, 0, 0, 2.0));
    ASSERT_TRUE(change(1, 7, 1, 0, 5.0));
    // Removing drops the group without a history entry and leaves the values as changed. Both
    // edits still have to end, one for each parameter group touched, or the host would keep them
    // open.
    ASSERT_TRUE(endUndo(kRemoveUndoData, 7));
    EXPECT_DOUBLE_EQ(value(kOutGain, 0), 2.0);
    EXPECT_DOUBLE_EQ(value(kOutGain, 1), 5.0);
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "@0"}));
    EXPECT_EQ(base->edits,
              (std::vector<std::string>{"begin plugin.modMain.modZDR33.outgain 0 0", "begin plugin.modMain.modZDR33.outgain 1 0",
                                        "end plugin.modMain.modZDR33.outgain 0 0", "end plugin.modMain.modZDR33.outgain 1 0"}));
}

// Mended: a group opened again under the same id no longer leaves the first
// group's host edits open.
TEST_F(ParamInterfaceBase, ASecondCreateOnAnOpenIdEndsTheOldGroupsEdits)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "First"));
    ASSERT_TRUE(change(1, 7, 0, 0, 2.0));
    // The old edit ends with this create, before any change is made under the new group. The four
    // edits counted below are a begin and an end for each undo group, and only "Second" enters the
    // history.
    ASSERT_TRUE(createUndo(7, "Second"));
    EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.modMain.modZDR33.outgain 0 0",
                                                     "end plugin.modMain.modZDR33.outgain 0 0"}));
    ASSERT_TRUE(change(1, 7, 0, 0, 3.0));
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, ""));
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Second", "@1"}));
    EXPECT_EQ(base->edits.size(), 4u);
}

// Mended: an edit of group 256 or of every group (9999) ends with the group
// and element it began with.
TEST_F(ParamInterfaceBase, EditKeysKeepTheWholeGroupAndElement)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Wide"));
    // 256 is the first number that does not fit in a byte; a key cut to eight bits would end group
    // 0 instead. The ends come in another order than the begins, 9999 before 256, and the test
    // fixes that order as well as the pairing.
    ASSERT_TRUE(change(1, 7, 256, 3, 1.0));
    ASSERT_TRUE(change(1, 7, CAudioParamChange::kEveryGroup, 0, 1.0));
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, ""));
    EXPECT_EQ(base->edits,
              (std::vector<std::string>{"begin plugin.modMain.modZDR33.outgain 256 3", "begin plugin.modMain.modZDR33.outgain 9999 0",
                                        "end plugin.modMain.modZDR33.outgain 9999 0", "end plugin.modMain.modZDR33.outgain 256 3"}));
}

TEST_F(ParamInterfaceBase, AMismatchedRecordOrAnUnknownListenerChangesAndSendsNothing)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    takeAll(0);
    // The first four each differ from the parameter's layout in one point; the last has the right
    // layout but an id with no listener. They are ignored without an error, and no edit may begin
    // although group 7 is open, so the checks must come before the begin.
    const struct {
        const char* label;
        uint32_t id;
        CAudioParamLayout layout;
    } cases[] = {
        {"element size", 1, {2, ParamDataType::kFloat, false, false}},
        {"data type", 1, {1, ParamDataType::kString, false, false}},
        {"single group", 1, {1, ParamDataType::kFloat, true, false}},
        {"single element", 1, {1, ParamDataType::kFloat, false, true}},
        {"unknown listener", 2, {1, ParamDataType::kFloat, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(change(c.id, 7, 0, 0, 6.0, c.layout));
        EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
        EXPECT_TRUE(received().empty());
    }
    EXPECT_TRUE(base->edits.empty());
}

TEST_F(ParamInterfaceBase, ResetReturnsToTheDefaultInsideTheUndoGroupWithoutEdits)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    // Made under undo id 0, so it leaves no entry and "Reset" is the only one in the history.
    ASSERT_TRUE(change(1, 0, 0, 0, 4.0));
    ASSERT_TRUE(createUndo(7, "Reset"));
    CParamMessageWriter m(basemsg::kResetParam);
    // The listener id comes first and the undo group fourth.
    m.u32(1).u32(0).u32(0xFFFFFFFFu).u32(7).u32(0);
    ASSERT_TRUE(send(connector, m));
    EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, ""));
    EXPECT_EQ(history(), (std::vector<std::string>{"Undo history start", "Reset", "@1"}));
    EXPECT_TRUE(base->edits.empty());
}

TEST_F(ParamInterfaceBase, HistoryPositionsOutOfRangeOrCurrentSendNothing)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    ASSERT_TRUE(change(1, 7, 0, 0, 2.0));
    ASSERT_TRUE(endUndo(kSubmitUndoData, 7, ""));
    takeAll(0);
    // After one entry the history has positions 0 and 1 and stands at 1. 0xFFFFFFFF is -1 as a
    // signed number, 2 is one past the end, and 1 is where it already stands.
    for (uint32_t position : {0xFFFFFFFFu, 2u, 1u}) {
        SCOPED_TRACE(position);
        ASSERT_TRUE(endUndo(basemsg::kSetUndoHistoryPos, position));
        EXPECT_TRUE(received().empty());
    }
    // Going back to 0 sends the restored value first and the history after it. "Drag" stays in the
    // list; only the position has moved.
    ASSERT_TRUE(endUndo(basemsg::kSetUndoHistoryPos, 0));
    EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
    const std::vector<LoggedMessage> answers = takeAll(0);
    ASSERT_EQ(messageNames(answers), (std::vector<std::string>{"update-param", "update-undo-history"}));
    PayloadReader p(answers[1]);
    EXPECT_EQ(p.u32(), 0u);
    EXPECT_EQ(p.strings(), (std::vector<std::string>{"Undo history start", "Drag"}));
}

TEST_F(ParamInterfaceBase, UnlistenStopsTheUpdates)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(endUndo(basemsg::kUnlistenParam, 1));
    takeAll(0);
    setValue(kOutGain, 0, 1.0);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(base->paramListenerCount(), 0u);
}

// Mended: every field is bounds-checked; a short or oversized payload fails
// before anything changes or is sized from it.
TEST_F(ParamInterfaceBase, ShortOrOversizedPayloadsFailWithoutEffect)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    ASSERT_TRUE(createUndo(7, "Drag"));
    takeAll(0);
    struct Case {
        const char* label;
        std::function<void(CParamMessageWriter&)> write;
        const char* name;
    };
    // Each payload ends too early or promises more than it holds. The record with missing values
    // announces 3 elements of one double, 24 bytes, and has 8. The listen with a count of 40 has 4
    // bytes behind it. The create has a readable id and title, and the submit names an open group,
    // yet neither may act before the whole message has been read.
    const Case cases[] = {
        {"change without record", [](CParamMessageWriter& m) { m.u32(1).u32(7).u32(0); }, kChangeParam},
        {"change with values missing",
         [](CParamMessageWriter& m) {
             m.u32(1).u32(7).i32(0).i32(0).i32(3).u32(0).i32(1).i32(0).u32(0).u32(0).f64(1.0);
         },
         kChangeParam},
        {"string count past the end", [](CParamMessageWriter& m) { m.u32(40).u32(1); }, kListenParam},
        {"string above 61440 bytes", [](CParamMessageWriter& m) { m.u32(61441); }, kListenParam},
        {"create without merge id", [](CParamMessageWriter& m) { m.u32(8).string("T").u32(0); }, kCreateUndoData},
        {"submit without title", [](CParamMessageWriter& m) { m.u32(7); }, kSubmitUndoData},
        {"reset cut short", [](CParamMessageWriter& m) { m.u32(1).u32(0).u32(0); }, basemsg::kResetParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CParamMessageWriter m(c.name);
        c.write(m);
        EXPECT_NE(errorOf(m), "");
        EXPECT_DOUBLE_EQ(value(kOutGain), kOutGainDefault);
        EXPECT_TRUE(received().empty());
        // Still 1 means that group 8 was not opened and group 7 was not closed. The cases share
        // one listener and one undo group, so each must leave both in place for the next.
        EXPECT_EQ(base->openUndoCount(), 1u);
        EXPECT_EQ(base->paramListenerCount(), 1u);
    }
    EXPECT_TRUE(base->edits.empty());
}

TEST_F(ParamInterfaceBase, AnUnknownMessageNameFails)
{
    CParamMessageWriter m("no-such-message");
    EXPECT_NE(errorOf(m).find("Unknown event 'no-such-message'."), std::string::npos);
}

TEST_F(ParamInterfaceBase, RequestUndoHistoryAnswersTheAskingClient)
{
    addConnector();
    // The number is the asking client's index, 1 for the one just added, so client 0 gets nothing.
    // A fresh history is position 0 with the start title alone.
    ASSERT_TRUE(endUndo(basemsg::kRequestUndoHistory, 1));
    EXPECT_TRUE(takeAll(0).empty());
    const std::vector<LoggedMessage> answers = takeAll(1);
    ASSERT_EQ(answers.size(), 1u);
    PayloadReader p(answers[0]);
    EXPECT_EQ(p.u32(), 0u);
    EXPECT_EQ(p.strings(), (std::vector<std::string>{"Undo history start"}));
    EXPECT_TRUE(p.atEnd());
}

TEST_F(ParamInterfaceBase, UninitDetachesListenersAndLeavesTheConnector)
{
    ASSERT_TRUE(listen(kOutGain, 1));
    takeAll(0);
    // The parameter can still be set after this, but the change must no longer reach a listener.
    // The connector's queue stays readable, while its pointer to the base is cleared so that it
    // does not refer to one that has been shut down.
    base->uninit();
    setValue(kOutGain, 0, 1.0);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(baseConnector->getBase(), nullptr);
}

} // namespace
} // namespace zel::test
