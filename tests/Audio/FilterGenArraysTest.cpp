// Generator arrays, serial chains, the bypass generator and the op-set
// registration every IIR generator does.

#include "FilterGenTree.h"

#include "Audio/VORUD/CDCDAWBiquad.h"

#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// Builds small trees of arrays and chains and checks what they resolve to and what they append. A
// probe generator copies its inputs into a numerator, so a test can read back the values a chain
// handed to each item. A container is opened under root, gets its items, and then runs its own
// children stage; the loop tests depend on that order. Stages and context belong to the fixture:
// its generate clears the stage list first, while a direct call to a generator's generate adds to
// what is there.
constexpr double kFs = 48000.0;

// Appends one stage whose numerator holds the input values it was given.
class ProbeGen : public CAudioFilterGen {
public:
    static CObject* create() { return new ProbeGen(); }
    // Context and rate are ignored, so the outcome depends on the input block alone. The numerator
    // is as long as that block: three inputs give three coefficients and ten give ten, including
    // inputs that a real design would not look up.
    void generate(CAudioFilterStageList& stages, const CAudioFilterGenInputs& inputs, CDCDAWContext*, double) override
    {
        appendStage(stages, nullptr, 0, nullptr, inputs.values, inputs.count, nullptr, 0);
    }
};

class FilterGenArrays : public FilterGenTree {
protected:
    void SetUp() override
    {
        // The base set-up creates root, which make needs as the parent of the probe, so it has to
        // run first.
        FilterGenTree::SetUp();
        static const CCreatorRecord kProbe[] = {{"test:fltgen-probe", &ProbeGen::create, &CObject::bindClass},
                                                {"", nullptr, nullptr}};
        registerMissingClasses(kProbe);
        probe = make<ProbeGen>("test:fltgen-probe", {});
    }

    // An array or chain with its items: opened, the items created inside,
    // then its children stage; the error of the first failure.
    CError* container(const char* tag, const char* name, const char* itemTag, std::initializer_list<GenAttrs> items,
                      CObject** out)
    {
        // When open fails because the child could not be added, *out keeps its earlier value;
        // callers therefore start it at null.
        if (CError* err = open(root, tag, name, {}, out))
            return err;
        // Each item passes through all its stages while the container is still waiting for its own
        // last one.
        for (GenAttrs attrs : items)
            if (CError* err = create(*out, itemTag, nextName(), attrs))
                return err;
        return (*out)->initChilds();
    }
    // An error is recorded as a failure but does not end the test, so the result can be null or a
    // container that did not finish initialising.
    CAudioFilterGenArray* array(std::initializer_list<GenAttrs> items)
    {
        CObject* made = nullptr;
        CError* err = container("audio:fltgen-array", nextName(), "audio:fltgen-array-item", items, &made);
        EXPECT_EQ(err, nullptr) << errorText(err);
        CError::release(err);
        return dynamic_cast<CAudioFilterGenArray*>(made);
    }
    // The caller picks the name here, where array takes the next generated one.
    CAudioFilterSerialGen* serial(const char* name, std::initializer_list<GenAttrs> items)
    {
        CObject* made = nullptr;
        CError* err = container("audio:fltgen-serial", name, "audio:fltgen-serial-item", items, &made);
        EXPECT_EQ(err, nullptr) << errorText(err);
        CError::release(err);
        return dynamic_cast<CAudioFilterSerialGen*>(made);
    }
    std::string probeName() const { return probe->getName().toStdString(); }

    ProbeGen* probe = nullptr;
};

TEST_F(FilterGenArrays, ItemsTakeTheSlotsOfTheirIndexes)
{
    auto* bypass = make<CAudioFilterBypassGen>("audio:fltgen-bypass", {});
    // The attribute lists hold bare character pointers, so these strings have to outlive the calls
    // that read them.
    const std::string b = bypass->getName().toStdString(), p = probeName();
    // The slot count follows the highest index: 2 gives three slots, with slot 1 left empty. The
    // item with index -1 initialises without an error yet lands in none of them.
    CAudioFilterGenArray* arr = array({{{"index", "0"}, {"fltgen", b.c_str()}},
                                       {{"index", "2"}, {"fltgen", p.c_str()}},
                                       {{"index", "-1"}, {"fltgen", p.c_str()}}});
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->slotCount(), 3);
    EXPECT_EQ(arr->getGen(0), bypass);
    EXPECT_EQ(arr->getGen(1), nullptr) << "a gap";
    EXPECT_EQ(arr->getGen(2), probe);
    EXPECT_EQ(arr->getGen(3), nullptr);
    EXPECT_EQ(arr->getGen(-1), nullptr);

    CAudioFilterGenArray* twice =
        array({{{"index", "1"}, {"fltgen", b.c_str()}}, {{"index", "1"}, {"fltgen", p.c_str()}}});
    EXPECT_EQ(twice->getGen(1), probe) << "the later item wins";
    EXPECT_EQ(twice->getGen(0), nullptr);

    // An item without an index attribute goes to slot 0.
    CAudioFilterGenArray* unindexed = array({{{"fltgen", p.c_str()}}});
    EXPECT_EQ(unindexed->getGen(0), probe);
}

TEST_F(FilterGenArrays, ItemFailures)
{
    const std::string p = probeName();
    // Created directly under root, the item has no array as its parent and fails even though its
    // generator name is good.
    EXPECT_EQ(initError("audio:fltgen-array-item", {{"fltgen", p.c_str()}}),
              "CAudioFilterGenArray class parent expected.");
    // The name ^ does find an object and is refused with a different message from a name that
    // finds nothing. Index 65536 is the first one past the limit.
    struct Case {
        GenAttrs attrs;
        const char* message; // its beginning
    } cases[] = {
        {{{"index", "0"}}, "Object name attribute 'fltgen' cannot be empty"},
        {{{"index", "0"}, {"fltgen", "nothing"}}, "Name attribute 'fltgen' refers to a non-existent object"},
        {{{"index", "0"}, {"fltgen", "^"}}, "Name attribute 'fltgen' refers to object"},
        {{{"index", "65536"}, {"fltgen", p.c_str()}}, "Generator index 65536 exceeds the largest index 65535."},
    };
    for (const Case& c : cases) {
        CObject* made = nullptr;
        CError* err = container("audio:fltgen-array", nextName(), "audio:fltgen-array-item", {c.attrs}, &made);
        ASSERT_NE(err, nullptr) << c.message;
        // Searching backwards from position 0 can match at the start alone, so 0 means the message
        // begins with the expected text.
        EXPECT_EQ(err->message().toStdString().rfind(c.message, 0), 0u) << err->message().toStdString();
        CError::release(err);
    }
}

TEST_F(FilterGenArrays, SerialItemsScaleTheirInputsByPosition)
{
    const std::string p = probeName();
    // Every item scales the chain's own inputs, not the scaled values of the item before it. The
    // local variable hides the fixture's chain method in this test.
    CAudioFilterSerialGen* chain = serial("chain",
                                          {{{"fltgen", p.c_str()}, {"adjust", "1.0,1.0,0.924825"}},
                                           {{"fltgen", p.c_str()}, {"adjust", "2,x,,3"}},
                                           {{"fltgen", p.c_str()}, {"adjust-pow", "2,0.5"}, {"adjust", "10"}},
                                           {{"fltgen", p.c_str()}}});
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->getItems().count(), 4);
    generate(chain, GenInputs{{"freq", 1000}, {"gain", 4}, {"bw", 2}}, kFs);
    ASSERT_EQ(stages.count(), 4);
    EXPECT_EQ(numerator(0), (std::vector<double>{1000, 4, 2 * 0.924825}));
    // The empty piece in "2,x,,3" takes no position, so 3 belongs to the third input: 1000 x 2, 4
    // x 1, 2 x 3.
    EXPECT_EQ(numerator(1), (std::vector<double>{2000, 4, 6})) << "a piece that is not a number is 1";
    // The power comes before the factor: 1000 squared is 1e6, times 10 is 1e7. The other order
    // would give 1e8. Gain 4 to the power 0.5 is 2, and bw has neither.
    EXPECT_EQ(numerator(2), (std::vector<double>{1e7, 2, 2}));
    EXPECT_EQ(numerator(3), (std::vector<double>{1000, 4, 2}));

    // more inputs than the inline slots
    GenInputs many{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}, {"h", 8}, {"i", 9}, {"j", 10}};
    generate(chain, many, kFs);
    ASSERT_EQ(stages.count(), 4);
    // Inputs beyond the end of the adjust list pass through unchanged.
    EXPECT_EQ(numerator(1)[9], 10.0);
    EXPECT_EQ(numerator(1)[2], 9.0);
}

// The product's chains: the same generator twice, each with scaled inputs.
TEST_F(FilterGenArrays, ChainOfTheSameGeneratorTwice)
{
    auto* hp = make<CAudioFilterLPHP1Gen>("audio:fltgen-lphp1", {{"type", "1"}});
    const std::string name = hp->getName().toStdString();
    CAudioFilterSerialGen* hp1b = serial("hp1b",
                                         {{{"fltgen", name.c_str()}, {"adjust", "0.6435815012"}},
                                          {{"fltgen", name.c_str()}, {"adjust", "0.6435815012"}}});
    // Each high-pass is designed at about 0.6436 Hz and loses 1.505 dB at 1 Hz, since 1 / (1 +
    // 0.6436^2) is about 0.7071. Two in series lose 3.01 dB.
    generate(hp1b, GenInputs{{"freq", 1}}, kFs);
    ASSERT_EQ(stages.count(), 2);
    EXPECT_EQ(numerator(0), numerator(1));
    // One period of 1 Hz is 48000 samples at this rate, so the measurement gets explicit lengths
    // instead of its defaults.
    EXPECT_NEAR(measureGainDb(chain(kFs), 1, kFs, 500000, 48000), -3.0103, 0.002);
}

TEST_F(FilterGenArrays, AChainThatContainsItselfFails)
{
    CObject* made = nullptr;
    // The chain is already in the tree when its item is created, so the name "self" can be found.
    CError* err = container("audio:fltgen-serial", "self", "audio:fltgen-serial-item", {{{"fltgen", "self"}}}, &made);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->message().toStdString(), "The serial filter contains itself.");
    CError::release(err);

    // a and b refer to each other: the second to complete sees the loop
    CObject *a = nullptr, *b = nullptr;
    // Both chains must exist before either gets an item, because a name that finds no object is an
    // error of its own.
    ASSERT_OK(open(root, "audio:fltgen-serial", "a", {}, &a));
    ASSERT_OK(open(root, "audio:fltgen-serial", "b", {}, &b));
    ASSERT_OK(create(a, "audio:fltgen-serial-item", "item", {{"fltgen", "b"}}));
    ASSERT_OK(create(b, "audio:fltgen-serial-item", "item", {{"fltgen", "a"}}));
    EXPECT_OK(a->initChilds());
    EXPECT_ERROR(b->initChilds(), "The serial filter contains itself.");
}

TEST_F(FilterGenArrays, GeneratorsAppendAfterEarlierStagesAndBypassAppendsNothing)
{
    auto* bypass = make<CAudioFilterBypassGen>("audio:fltgen-bypass", {});
    const GenInputs in{{"freq", 1000}, {"gain", 2}, {"bw", 1}};
    generate(bypass, in, kFs);
    EXPECT_EQ(stages.count(), 0);
    // These calls go to the generators directly, since the fixture's generate would clear the list
    // between them.
    probe->generate(stages, in.block(), &context, kFs);
    bypass->generate(stages, in.block(), &context, kFs);
    auto* rbj = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "6"}});
    rbj->generate(stages, in.block(), &context, kFs);
    ASSERT_EQ(stages.count(), 2);
    EXPECT_EQ(numerator(0), (std::vector<double>{1000, 2, 1}));
    EXPECT_NE(stages[1]->opSet, nullptr);
}

TEST_F(FilterGenArrays, OpSetsAreRegisteredOncePerKindInTheContext)
{
    const GenInputs in{{"freq", 1000}, {"gain", 2}, {"bw", 1}};
    auto* rbj = make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", "6"}});
    auto* magnus = make<CAudioFilterMagnusGen>("audio:fltgen-magnus", {{"type", "1"}});
    generate(rbj, in, kFs, /*withContext=*/false);
    ASSERT_EQ(stages.count(), 1);
    EXPECT_EQ(stages[0]->opSet, nullptr) << "no context, no op set";
    // Generating without a context must not create the workspace, so this is checked before
    // anything asks for it.
    EXPECT_EQ(context.findWorkspace(CDCDAWFilterWorkspace::kId), nullptr);

    generate(rbj, in, kFs);
    const CDCDAWOpSet* first = stages[0]->opSet;
    CDCDAWFilterWorkspace* workspace = context.getFilterWorkspace();
    EXPECT_EQ(context.findWorkspace(CDCDAWFilterWorkspace::kId), workspace);
    EXPECT_EQ(first, workspace->findOpSet(CDCDAWFilterKey::kBiquadGeneral));
    generate(magnus, in, kFs);
    EXPECT_EQ(stages[0]->opSet, first) << "the same kind shares one op set";
    EXPECT_EQ(workspace->opSetCount(), 1u);

    // the first registration of a key decides
    CDCDAWContext other;
    // The notch operation under the general key makes this op set recognisable by its process
    // name.
    const CDCDAWOpSet odd = {&kOpBiquadInit, &kOpBiquadUpdate, &biquadProcessOp(CDCDAWBiquadForm::kNotch), 224};
    other.getFilterWorkspace()->registerOpSet(CDCDAWFilterKey::kBiquadGeneral, odd);
    // The last magnus stage is still in the list and would otherwise be the one read at index 0.
    stages.clear();
    rbj->generate(stages, in.block(), &other, kFs);
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_fltbiqnotch");
}

// Call records go round the context's free list.
TEST_F(FilterGenArrays, ContextRecyclesCallRecords)
{
    CDCDAWOpCall* a = context.takeCall();
    // A dirty count shows whether the record is reset when it is taken again.
    a->count = 7;
    context.returnCall(a);
    CDCDAWOpCall* b = context.takeCall();
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(b->notify, nullptr);
    CDCDAWOpCall* c = context.takeCall();
    EXPECT_NE(c, b);
    context.returnCall(b);
    context.returnCall(c);
}

} // namespace
