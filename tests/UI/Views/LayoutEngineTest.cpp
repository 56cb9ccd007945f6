#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewAreaUpdateHandler.h"
#include "support/LayoutWords.h"
#include "support/LogCapture.h"
#include "support/PoolOperationCount.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using W = LayoutWords;

class LayoutEngine : public ::testing::Test {
protected:
    // Owners: leaf areas of a tree of their own, which only the engine under
    // test queues.
    CViewArea* ownerArea(int n)
    {
        if (!ownerRoot)
            ownerRoot = std::make_unique<CViewArea>(&ownerHandler, nullptr, CViewArea::Scrolling::Fixed);
        while (int(owners.size()) <= n)
            owners.push_back(std::make_unique<CViewArea>(&ownerHandler, ownerRoot.get(), CViewArea::Scrolling::Fixed));
        // their own engine has queued them for their first area update
        using L = CLayoutEngine::PendingList;
        for (L l : {L::Structure, L::Measure, L::Repaint, L::AreaUpdate})
            CLayoutEngine::releaseList(ownerRoot->getEngine()->takeList(l));
        return owners[size_t(n)].get();
    }
    void TearDown() override
    {
        owners.clear();
        ownerRoot.reset();
    }
    int32_t constant(double value, int owner = 0)
    {
        const int32_t i = engine.allocVariable(ownerArea(owner));
        engine.setValue(i, value);
        return i;
    }
    int32_t computed(const W& program, int owner = 0)
    {
        const int32_t i = engine.allocVariable(ownerArea(owner));
        set(i, program);
        return i;
    }
    void set(int32_t i, const W& program) { engine.setProgram(i, program.words.data(), int32_t(program.words.size())); }
    std::vector<CViewArea*> queued(CLayoutEngine::PendingList which = CLayoutEngine::PendingList::AreaUpdate)
    {
        std::vector<CViewArea*> out;
        if (const CAreaList* list = engine.list(which))
            for (CViewArea* a : *list)
                out.push_back(a);
        return out;
    }
    void clearUpdates() { CLayoutEngine::releaseList(engine.takeList(CLayoutEngine::PendingList::AreaUpdate)); }

    CLayoutEngine engine;
    CViewAreaUpdateHandler ownerHandler;
    std::unique_ptr<CViewArea> ownerRoot;
    std::vector<std::unique_ptr<CViewArea>> owners;
};

// A page's records are made as they are handed out: the free list takes the
// freed ones first, then goes on in index order through those not made yet,
// and a record never handed out reads as absent.
TEST_F(LayoutEngine, APageIsMadeOnlyAsFarAsItIsHandedOut)
{
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(engine.allocVariable(nullptr), i);
    EXPECT_EQ(engine.recordCapacity(), 2048u);
    EXPECT_EQ(engine.recordsMade(), 5u);
    EXPECT_EQ(engine.freeHead(), 5);
    EXPECT_EQ(engine.variable(5), nullptr);
    EXPECT_EQ(engine.value(5), 0.0);
    engine.setValue(2, 4.0);
    engine.freeVariable(2);
    engine.freeVariable(0);
    EXPECT_EQ(engine.variable(2)->nextFree, 5); // the freed record leads on to the unmade ones
    std::vector<int32_t> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(engine.allocVariable(nullptr));
    EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 5, 6}));
    EXPECT_EQ(engine.value(2), 0.0); // handed out again as new
    EXPECT_EQ(engine.recordsMade(), 7u);
    EXPECT_EQ(engine.pageCount(), 1u);
}

TEST_F(LayoutEngine, RecordsLiveInFixedPagesAndFreedIndexesComeBackLastFreedFirst)
{
    EXPECT_EQ(engine.recordCapacity(), 0u);
    EXPECT_EQ(engine.freeHead(), -1);
    std::vector<const double*> addresses;
    for (int32_t i = 0; i < CLayoutEngine::kPageSize; ++i) {
        ASSERT_EQ(engine.allocVariable(nullptr), i);
        addresses.push_back(&engine.variable(i)->value);
    }
    EXPECT_EQ(engine.pageCount(), 1u);
    EXPECT_EQ(engine.freeHead(), -1);
    EXPECT_EQ(engine.allocVariable(nullptr), 2048); // the 2049th adds a page
    EXPECT_EQ(engine.pageCount(), 2u);
    EXPECT_EQ(engine.recordCapacity(), 4096u);
    for (int32_t i = 0; i < CLayoutEngine::kPageSize; ++i)
        ASSERT_EQ(&engine.variable(i)->value, addresses[size_t(i)]) << i;
    // Index i is slot i % 2048 of page i / 2048: neighbours in one page are
    // neighbours in memory, the first of the next page is not.
    EXPECT_EQ(engine.variable(2047) - engine.variable(2046), 1);
    EXPECT_EQ(engine.variable(2049), nullptr); // not handed out: not made yet
    ASSERT_EQ(engine.allocVariable(nullptr), 2049);
    EXPECT_EQ(engine.variable(2049) - engine.variable(2048), 1);

    engine.setValue(7, 3.0);
    engine.freeVariable(5);
    engine.freeVariable(7);
    engine.freeVariable(2048);
    EXPECT_EQ(engine.allocVariable(nullptr), 2048);
    EXPECT_EQ(engine.allocVariable(nullptr), 7);
    EXPECT_EQ(engine.value(7), 0.0); // freed records are zeroed
    EXPECT_EQ(engine.allocVariable(nullptr), 5);
    EXPECT_EQ(engine.allocVariable(nullptr), 2050); // then the rest of the new page
}

TEST_F(LayoutEngine, NearlyEqualConstantsShareTheFirstEntry)
{
    const int32_t a = engine.addConstant(100);
    EXPECT_EQ(engine.addConstant(100.005), a);
    EXPECT_NE(engine.addConstant(100.05), a);
    EXPECT_EQ(engine.addConstant(0.0), engine.addConstant(-0.0));
    const int32_t v = computed(W(engine).c(100.005));
    EXPECT_EQ(engine.value(v), 100.0);
}

TEST_F(LayoutEngine, ChangeTestDecidesWhatIsStoredAndQueued)
{
    struct Case {
        double from, to;
        bool change;
    } cases[] = {
        {1.0, 1.0, false},
        {1.0, std::nextafter(1.0, 2.0), false}, // one step: below the relative threshold
        {1.0, 1.0 + 1e-15, true},
        {0.0, 1e-300, true},
        {5.0, -5.0, true},
        {0.0, std::numeric_limits<double>::quiet_NaN(), false}, // not a number never replaces a value
    };
    for (const Case& c : cases) {
        const int32_t i = constant(c.from, 1);
        clearUpdates();
        engine.setValue(i, c.to);
        EXPECT_EQ(engine.value(i), c.change ? c.to : c.from) << c.from << " -> " << c.to;
        EXPECT_EQ(queued().size(), c.change ? 1u : 0u) << c.from << " -> " << c.to;
        EXPECT_EQ(CLayoutEngine::isChange(c.to, c.from), c.change);
    }
}

TEST_F(LayoutEngine, SetValueWithAnEqualValueDropsTheProgramButEvaluatesAndQueuesNothing)
{
    const int32_t a = constant(2);
    const int32_t b = computed(W(engine).v(a).c(3).op(LayoutOp::MUL), 1);
    const int32_t c = computed(W(engine).v(b).c(1).op(LayoutOp::ADD), 2);
    ASSERT_EQ(engine.value(c), 7.0);
    clearUpdates();
    engine.setValue(b, 6.0);
    EXPECT_TRUE(engine.variable(b)->program.isEmpty());
    EXPECT_EQ(engine.variable(a)->dependants.count(), 0); // the link went with the program
    EXPECT_TRUE(queued().empty());
    engine.setValue(a, 10);
    EXPECT_EQ(engine.value(b), 6.0); // b no longer follows a
    EXPECT_EQ(engine.value(c), 7.0);
}

TEST_F(LayoutEngine, SetProgramWithTheSameWordsDoesNothingAndAnEmptyProgramKeepsTheValue)
{
    const int32_t a = constant(5);
    const int32_t b = computed(W(engine).v(a));
    engine.assign(b, 0, 99); // the value now differs from what the program gives
    set(b, W(engine).v(a));
    EXPECT_EQ(engine.value(b), 99.0); // same words: not evaluated
    set(b, W(engine).v(a).c(0).op(LayoutOp::ADD));
    EXPECT_EQ(engine.value(b), 5.0);

    set(b, W(engine)); // empty: unlinked, value kept
    EXPECT_EQ(engine.value(b), 5.0);
    EXPECT_EQ(engine.variable(a)->dependants.count(), 0);
    engine.setValue(a, 8);
    EXPECT_EQ(engine.value(b), 5.0);
}

TEST_F(LayoutEngine, LinksAreMadeOncePerReadVariableAndFollowTheProgram)
{
    const int32_t a = constant(1);
    const int32_t b = constant(2);
    const int32_t c = computed(W(engine).v(a).v(a).op(LayoutOp::ADD).v(b).op(LayoutOp::ADD));
    EXPECT_EQ(engine.value(c), 4.0);
    ASSERT_EQ(engine.variable(a)->dependants.count(), 1);
    EXPECT_EQ(engine.variable(a)->dependants[0], c);
    set(c, W(engine).v(b).c(1).op(LayoutOp::ADD));
    EXPECT_EQ(engine.variable(a)->dependants.count(), 0);
    EXPECT_EQ(engine.variable(b)->dependants.count(), 1);
    // CONST operands are no links, even when their pool index is a variable index
    const int32_t d = computed(W(engine).c(0).c(1).c(2).op(LayoutOp::ADD).op(LayoutOp::ADD));
    EXPECT_EQ(engine.value(d), 3.0);
    EXPECT_EQ(engine.variable(a)->dependants.count(), 0);
}

// Each program runs on constants; NoValue rows leave nothing to assign.
TEST_F(LayoutEngine, OpcodesComputeWhatTheTableSays)
{
    using O = LayoutOp;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        W program;
        CLayoutEngine::EvalResult result;
        double value;
    };
    const auto value = CLayoutEngine::EvalResult::Value;
    const auto none = CLayoutEngine::EvalResult::NoValue;
    auto p = [&] { return W(engine); };
    const int32_t two = constant(2);
    std::vector<Case> cases = {
        {"const", p().c(4.5), value, 4.5},
        {"div by zero", p().c(1).c(0).op(O::DIV), value, inf},
        {"div", p().c(7).c(2).op(O::DIV), value, 3.5},
        {"gdiv by zero takes the fallback", p().c(1).c(0).c(5).op(O::GDIV), value, 5},
        {"gdiv", p().c(6).c(3).c(5).op(O::GDIV), value, 2},
        {"gdiv by infinity takes the fallback", p().c(6).c(1).c(0).op(O::DIV).c(5).op(O::GDIV), value, 5},
        {"half", p().c(-3).op(O::HALF), value, -1.5},
        {"floor", p().c(-2.5).op(O::FLOOR), value, -3},
        {"max", p().c(2).c(-7).op(O::MAX), value, 2},
        {"min", p().c(2).c(-7).op(O::MIN), value, -7},
        {"maxn count 0", p().c(9).c(0).op(O::MAXN).op(O::ADD), value, 9},
        {"maxn of 3", p().c(4).c(8).c(-1).c(3).op(O::MAXN), value, 8},
        {"maxn below -1e20", p().c(-1e30).c(-5e20).c(2).op(O::MAXN), value, -1e20},
        {"maxn count 2.5 takes 3", p().c(9).c(1).c(2).c(2.5).op(O::MAXN), value, 9},
        {"maxn count 2.4 takes 2", p().c(9).c(1).c(2).c(2.4).op(O::MAXN).op(O::ADD), value, 11},
        {"clamp inside", p().c(7).c(5).c(10).op(O::CLAMP), value, 7},
        {"clamp below", p().c(1).c(5).c(10).op(O::CLAMP), value, 5},
        {"clamp lo above hi", p().c(7).c(10).c(5).op(O::CLAMP), value, 5},
        {"clamp lo above hi, x low", p().c(-70).c(10).c(5).op(O::CLAMP), value, 5},
        {"sub", p().c(3).c(10).op(O::SUB), value, -7},
        {"mul", p().c(3).c(-10).op(O::MUL), value, -30},
        {"add", p().c(3).c(10).op(O::ADD), value, 13},
        {"round 2.5", p().c(2.5).op(O::ROUND), value, 3},
        {"round -2.5", p().c(-2.5).op(O::ROUND), value, -3},
        {"round -0.4", p().c(-0.4).op(O::ROUND), value, 0},
        {"round 2.49", p().c(2.49).op(O::ROUND), value, 2},
        {"scaled length", p().c(2.3).v(two).op(O::MUL), value, 4.6},
        {"scaled length rounded", p().c(-2.3).v(two).op(O::MUL).op(O::ROUND), value, -5},
        {"scaled length shape, another operation", p().c(2.3).v(two).op(O::ADD).op(O::ROUND), value, 4},
        {"scaled length shape, one word more", p().c(2.3).v(two).op(O::MUL).op(O::ROUND).op(O::HALF), value, 2.5},
        {"unknown words are skipped", p().raw(14).c(2).raw(99).c(3).raw(0xffffffffu).op(O::MUL), value, 6},
        {"two values left", p().c(1).c(2), none, 0},
        {"no value left", p().raw(42), none, 0},
        {"empty", p(), none, 0},
    };
    for (const Case& c : cases) {
        double result = -12345;
        const auto r = engine.run(c.program.words.data(), int32_t(c.program.words.size()), result);
        EXPECT_EQ(r, c.result) << c.name;
        if (r == value && c.result == value) {
            EXPECT_EQ(result, c.value) << c.name;
        }
    }
}

TEST_F(LayoutEngine, AProgramLeavingNoneOrSeveralValuesLeavesTheVariableAlone)
{
    const int32_t a = constant(4, 1);
    clearUpdates();
    set(a, W(engine).c(1).c(2));
    EXPECT_EQ(engine.value(a), 4.0);
    set(a, W(engine).c(1).op(LayoutOp::ROUND).raw(77).c(5).c(6).op(LayoutOp::ADD));
    EXPECT_EQ(engine.value(a), 4.0);
    EXPECT_TRUE(queued().empty());
}

// A malformed program never reads or writes outside the evaluator: it
// assigns nothing and logs one line that names the variable.
TEST_F(LayoutEngine, MalformedProgramsAssignNothingAndSayWhichVariable)
{
    const int32_t other = constant(3);
    auto p = [&] { return W(engine); };
    W tooDeep = p();
    for (int i = 0; i < 257; ++i)
        tooDeep.c(1);
    W deepest = p(); // 256 values are fine
    for (int i = 0; i < 256; ++i)
        deepest.c(1);
    for (int i = 0; i < 255; ++i)
        deepest.op(LayoutOp::ADD);
    struct Case {
        const char* name;
        W program;
    } cases[] = {
        {"257 pushes", tooDeep},
        {"add with one operand", p().c(1).op(LayoutOp::ADD)},
        {"div on an empty stack", p().op(LayoutOp::DIV)},
        {"clamp with two operands", p().c(1).c(2).op(LayoutOp::CLAMP)},
        {"gdiv with two operands", p().c(1).c(2).op(LayoutOp::GDIV)},
        {"round on an empty stack", p().op(LayoutOp::ROUND)},
        {"maxn alone", p().op(LayoutOp::MAXN)},
        {"maxn count -1", p().c(5).c(-1).op(LayoutOp::MAXN)},
        {"maxn count -0.6", p().c(5).c(-0.6).op(LayoutOp::MAXN)},
        {"maxn count above the stack", p().c(5).c(2).op(LayoutOp::MAXN)},
        {"maxn count not a number", p().c(5).c(0).c(0).op(LayoutOp::DIV).op(LayoutOp::MAXN)},
        {"maxn count huge", p().c(5).c(1e300).op(LayoutOp::MAXN)},
        {"const outside the pool", p().raw(uint32_t(LayoutOp::CONST)).raw(100000)},
        {"var outside the records", p().raw(uint32_t(LayoutOp::VAR)).raw(uint32_t(engine.recordCapacity()))},
        {"var index with the top bit", p().raw(uint32_t(LayoutOp::VAR)).raw(0x80000000u)},
        {"scaled length, const outside the pool",
         p().raw(uint32_t(LayoutOp::CONST)).raw(100000).v(other).op(LayoutOp::MUL).op(LayoutOp::ROUND)},
        {"scaled length, var outside the records",
         p().c(2).raw(uint32_t(LayoutOp::VAR)).raw(0x7fffffffu).op(LayoutOp::MUL)},
        {"final const without operand", p().c(1).raw(uint32_t(LayoutOp::CONST))},
        {"final var without operand", p().v(other).raw(uint32_t(LayoutOp::VAR))},
    };
    for (const Case& c : cases) {
        double result = 0;
        EXPECT_EQ(engine.run(c.program.words.data(), int32_t(c.program.words.size()), result),
                  CLayoutEngine::EvalResult::Malformed)
            << c.name;
        const int32_t target = constant(42, 2);
        clearUpdates();
        LogCapture log;
        set(target, c.program);
        EXPECT_EQ(engine.value(target), 42.0) << c.name;
        EXPECT_TRUE(queued().empty()) << c.name;
        ASSERT_EQ(log.texts.size(), 1u) << c.name;
        EXPECT_NE(log.texts[0].find("variable " + std::to_string(target)), std::string::npos) << log.texts[0];
    }
    double result = 0;
    EXPECT_EQ(engine.run(deepest.words.data(), int32_t(deepest.words.size()), result),
              CLayoutEngine::EvalResult::Value);
    EXPECT_EQ(result, 256.0);
}

// Owners are queued after their dependants are done, so the order of the
// area-update list shows the order of evaluation.
TEST_F(LayoutEngine, PropagationIsDepthFirstInLinkOrderAndReadsCurrentValues)
{
    const int32_t a = constant(1, 0);
    const int32_t b = computed(W(engine).v(a).c(2).op(LayoutOp::MUL), 1); // 2a
    const int32_t c = computed(W(engine).v(b).c(1).op(LayoutOp::ADD), 2); // 2a + 1
    const int32_t d = computed(W(engine).v(a).v(b).op(LayoutOp::ADD), 3); // 3a, reads b after b moved
    const int32_t e = computed(W(engine).v(d).v(c).op(LayoutOp::SUB), 4); // a - 1
    clearUpdates();
    engine.setValue(a, 10);
    EXPECT_EQ(engine.value(b), 20.0);
    EXPECT_EQ(engine.value(c), 21.0);
    EXPECT_EQ(engine.value(d), 30.0);
    EXPECT_EQ(engine.value(e), 9.0);
    // a's dependants: b then d; b's: c, d; c's: e; d's: e.
    const std::vector<CViewArea*> expected = {ownerArea(4), ownerArea(2), ownerArea(3), ownerArea(1), ownerArea(0)};
    EXPECT_EQ(queued(), expected);
}

TEST_F(LayoutEngine, AChainOf200ComputedVariablesFollowsAndTheNextStopsWithTheLogLine)
{
    const int32_t first = constant(0);
    std::vector<int32_t> chain;
    int32_t previous = first;
    for (int i = 0; i < 201; ++i) {
        previous = computed(W(engine).v(previous).c(1).op(LayoutOp::ADD));
        chain.push_back(previous);
    }
    // Building the chain assigned each link on its own; now one change runs all of it.
    LogCapture log;
    engine.setValue(first, 1000);
    EXPECT_EQ(engine.value(chain[199]), 1200.0); // level 200
    EXPECT_EQ(engine.value(chain[200]), 201.0);  // level 201: kept
    EXPECT_EQ(log.texts, std::vector<std::string>{"Too many recursions (level 201)"});
}

TEST_F(LayoutEngine, VariablesReadingEachOtherStopAtLevel201AtTheLatest)
{
    const int32_t a = engine.allocVariable(nullptr);
    const int32_t b = computed(W(engine).v(a).c(1).op(LayoutOp::ADD));
    LogCapture log;
    set(a, W(engine).v(b).c(1).op(LayoutOp::ADD));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], "Too many recursions (level 201)");
    EXPECT_TRUE(std::isfinite(engine.value(a)));
    EXPECT_LE(engine.value(a) + engine.value(b), 2 * 202.0);

    // A cycle that settles ends by the change test, without the line.
    const int32_t x = engine.allocVariable(nullptr);
    const int32_t y = computed(W(engine).v(x).c(5).op(LayoutOp::MIN));
    log.texts.clear();
    set(x, W(engine).v(y).c(1).op(LayoutOp::ADD));
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(engine.value(y), 5.0);
    EXPECT_EQ(engine.value(x), 6.0);
}

TEST_F(LayoutEngine, FreeingAVariableEmptiesItsReadersProgramsAndKeepsTheirValues)
{
    const int32_t a = constant(3);
    const int32_t k = constant(1);
    const int32_t b = computed(W(engine).v(a).v(k).op(LayoutOp::ADD));
    const int32_t c = computed(W(engine).v(a).c(2).op(LayoutOp::MUL));
    engine.freeVariable(a);
    EXPECT_EQ(engine.value(b), 4.0);
    EXPECT_EQ(engine.value(c), 6.0);
    EXPECT_TRUE(engine.variable(b)->program.isEmpty());
    EXPECT_TRUE(engine.variable(c)->program.isEmpty());
    // b no longer reads k either, so the freed index can be handed out again
    // without an old reader following it
    EXPECT_EQ(engine.variable(k)->dependants.count(), 0);
    const int32_t reused = constant(50);
    EXPECT_EQ(reused, a);
    EXPECT_EQ(engine.value(b), 4.0);
    engine.setValue(k, 9);
    EXPECT_EQ(engine.value(b), 4.0);
}

TEST_F(LayoutEngine, ProgramsAndLinksBeyondTheRecordsRoomGrowAndAreReleased)
{
    std::vector<int32_t> readers;
    const int32_t a = constant(1);
    for (int i = 0; i < 5; ++i) { // more than the 3 dependants kept inside
        readers.push_back(computed(W(engine).v(a).c(double(i)).op(LayoutOp::ADD)));
        EXPECT_EQ(engine.variable(a)->dependants.usesInline(), i < 3) << i;
    }
    W twelve(engine); // 12 words stay inside, 13 do not
    twelve.c(1).c(2).op(LayoutOp::ADD).c(3).op(LayoutOp::ADD).c(4).op(LayoutOp::ADD).op(LayoutOp::ROUND);
    ASSERT_EQ(twelve.words.size(), 12u);
    const int32_t inside = computed(twelve);
    EXPECT_TRUE(engine.variable(inside)->program.usesInline());
    set(inside, twelve.op(LayoutOp::HALF));
    EXPECT_FALSE(engine.variable(inside)->program.usesInline());
    EXPECT_EQ(engine.value(inside), 5.0);
    W longProgram(engine); // more than 12 words
    longProgram.v(a);
    for (int i = 0; i < 8; ++i)
        longProgram.c(1).op(LayoutOp::ADD);
    const int32_t sum = computed(longProgram);
    EXPECT_EQ(engine.value(sum), 9.0);
    engine.setValue(a, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine.value(readers[size_t(i)]), 2.0 + i);
    EXPECT_EQ(engine.value(sum), 10.0);
    engine.freeVariable(sum);
    engine.freeVariable(a); // with its outside storage; the sanitizer build checks the release
    EXPECT_TRUE(engine.variable(a)->dependants.isEmpty());
}

TEST_F(LayoutEngine, PendingListsHoldAnAreaOnceAndRemoveAreaTakesItOutOfAllFour)
{
    using L = CLayoutEngine::PendingList;
    const L all[] = {L::Structure, L::Measure, L::Repaint, L::AreaUpdate};
    for (L l : all) {
        EXPECT_EQ(engine.list(l), nullptr);
        engine.queue(l, ownerArea(1));
        engine.queue(l, ownerArea(2));
        engine.queue(l, ownerArea(1));
        engine.queue(l, ownerArea(3));
        EXPECT_EQ(queued(l), (std::vector<CViewArea*>{ownerArea(1), ownerArea(2), ownerArea(3)}));
    }
    engine.queueStructure(ownerArea(2));
    engine.removeArea(ownerArea(2));
    for (L l : all)
        EXPECT_EQ(queued(l), (std::vector<CViewArea*>{ownerArea(1), ownerArea(3)}));

    CAreaList* taken = engine.takeList(L::Repaint);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->count(), 2);
    EXPECT_EQ(engine.list(L::Repaint), nullptr);
    engine.queueRepaint(ownerArea(1)); // a new list, apart from the taken one
    EXPECT_EQ(queued(L::Repaint), std::vector<CViewArea*>{ownerArea(1)});
    EXPECT_EQ(taken->count(), 2);
    CLayoutEngine::releaseList(taken);
}

TEST_F(LayoutEngine, PropagationAllocatesNothing)
{
    // A fan of readers whose links and programs go beyond the record's room.
    const int32_t a = constant(1);
    std::vector<int32_t> readers;
    for (int i = 0; i < 40; ++i)
        readers.push_back(computed(W(engine).v(a).c(double(i)).op(LayoutOp::ADD).c(2).op(LayoutOp::MUL), i));
    engine.setValue(a, 2); // the owners' list has grown to its size
    const uint64_t poolBefore = poolOperationCount();
    SystemHeapCounter::begin();
    for (int round = 0; round < 50; ++round)
        engine.setValue(a, 3.0 + round);
    const int64_t heapCalls = SystemHeapCounter::end();
    EXPECT_EQ(poolOperationCount(), poolBefore);
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(engine.value(readers[39]), (52.0 + 39) * 2);
}

} // namespace

namespace {

// Programs of the shapes the engine runs without its word loop, their
// near misses and a general program: each stored program gives, and follows
// its inputs to, what the checked word loop gives for the same words.
TEST_F(LayoutEngine, EveryProgramShapeGivesWhatTheWordLoopGives)
{
    using O = LayoutOp;
    const int32_t s = constant(1.5);
    const int32_t lo = constant(2.0);
    const int32_t hi = constant(40.0);
    const std::vector<W> programs = {
        W(engine).v(s),                                                                     // copy
        W(engine).c(12.3).v(s).op(O::MUL),                                                  // scaled
        W(engine).c(12.3).v(s).op(O::MUL).op(O::ROUND),                                     // scaled, rounded
        W(engine).c(12.3).v(s).op(O::MUL).v(lo).v(hi).op(O::CLAMP),                         // clamped
        W(engine).c(12.3).v(s).op(O::MUL).v(lo).v(hi).op(O::CLAMP).op(O::ROUND),            // clamped, rounded
        W(engine).c(12.3).v(s).op(O::MUL).v(lo).v(hi).op(O::CLAMP).op(O::HALF),             // near miss
        W(engine).c(12.3).v(s).op(O::ADD).op(O::ROUND),                                     // near miss
        W(engine).v(s).c(0.25).op(O::MUL).v(lo).op(O::SUB).v(lo).op(O::SUB).v(lo).v(hi).op(O::CLAMP).op(O::ROUND),
        W(engine).c(3).v(s).v(lo).c(2).op(O::MAXN).op(O::ADD),                              // MAXN
        W(engine).v(s).raw(99).c(2).op(O::DIV),                                             // unknown word
    };
    for (double scale : {1.5, 7.0, 200.0}) {
        engine.setValue(s, scale);
        for (size_t i = 0; i < programs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "program " << i << " at scale " << scale);
            const std::vector<uint32_t>& w = programs[i].words;
            const int32_t v = computed(programs[i]);
            double expected = 0.0;
            ASSERT_EQ(engine.run(w.data(), int32_t(w.size()), expected), CLayoutEngine::EvalResult::Value);
            EXPECT_EQ(engine.value(v), expected);
            engine.freeVariable(v);
        }
    }
}

// A program reading an index beyond the records is refused (one log line)
// while it is; once the records grow to hold it, an evaluation reads it.
TEST_F(LayoutEngine, AProgramReadingBeyondTheRecordsReadsItOnceItExists)
{
    const int32_t beyond = CLayoutEngine::kPageSize + 5;
    LogCapture log;
    const int32_t v = computed(W(engine).v(beyond).c(2).op(LayoutOp::MUL));
    EXPECT_EQ(engine.value(v), 0.0);
    EXPECT_EQ(log.texts.size(), 1u);
    while (engine.recordsMade() <= uint32_t(beyond))
        engine.allocVariable(nullptr);
    engine.setValue(beyond, 21.0);
    engine.evaluate(v, 0);
    EXPECT_EQ(engine.value(v), 42.0);
    EXPECT_EQ(log.texts.size(), 1u);
}

} // namespace
