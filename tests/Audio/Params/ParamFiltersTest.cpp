// Parameter filters: the definitions' name lists, the filter set-up and its
// limits, attaching (every group first, then each group), the three filters'
// values, missing definitions, undo, and the run put off while another thread
// holds one of the filter's parameters.
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"
#include "Audio/ParamInstance.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndoNotes.h"

#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

void registerFilterClasses()
{
    // The record with the empty tag ends the table, so further classes belong before it.
    static const CCreatorRecord kClasses[] = {
        {"audio:param-filter-bypass-group-solo", &CAudioParamFilterBypassGroupSoloDef::create, &CObject::bindClass},
        {"audio:param-filter-bypass-os", &CAudioParamFilterBypassOSDef::create, &CObject::bindClass},
        {"audio:param-filter-fixedag", &CAudioParamFilterFixedAGDef::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    registerMissingClasses(kClasses);
}

CStringArray names(const std::vector<const char*>& list)
{
    CStringArray out;
    for (const char* name : list)
        out.add(name);
    return out;
}

// Copies the list into standard strings exactly as they are, so that a comparison shows blanks
// left at either end of a name.
std::vector<std::string> namesOf(const CStringArray& list)
{
    std::vector<std::string> out;
    for (const CString& name : list)
        out.push_back(name.toStdString());
    return out;
}

// Gain factor to decibels: a factor of 2 is about 6.02 dB.
double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

// The inverse of decibels(): 6 dB is a factor of about 1.995.
double fromDecibels(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Counts what an undo record is told, by parameter name.
class UndoCounter : public CAudioParamUndoNotes {
public:
    // Called before a change and again after it. Both calls add the name, so one noted change
    // shows up as the name twice in a row.
    void recordBefore(const CString& name, int32_t, const CAudioParamStorage&, bool) override
    {
        noted.push_back(name.toStdString());
    }
    void recordAfter(const CString& name, int32_t, const CAudioParamStorage&, bool) override
    {
        noted.push_back(name.toStdString());
    }
    std::vector<std::string> noted;
};

// A filter of one source and one destination that records its calls.
class RecordingFilter : public CAudioParamFilter {
public:
    // Detaches while the object is still whole. In the base class's destructor this part would
    // already be gone, and a parameter change arriving then could no longer reach the override of
    // apply().
    ~RecordingFilter() override { detach(); }
    int32_t requiredSrcCount() const override { return 1; }
    int32_t requiredDstCount() const override { return 1; }
    void apply(CEntries, CEntries, const CAudioParamChange& change, const CAudioParamChangeOptions& options) override
    {
        // Writes down the group of the change and whether it was to take effect at once, for
        // example "g1 immediate".
        calls.push_back("g" + std::to_string(change.group) + (options.immediate ? " immediate" : ""));
    }
    std::vector<std::string> calls;
};

// An element-wise filter: destination element e = sum of the sources'
// element e.
class SumFilter : public CAudioParamFilter {
public:
    ~SumFilter() override { detach(); }
    int32_t requiredSrcCount() const override { return 1; }
    int32_t requiredDstCount() const override { return 1; }
    int32_t computeElement(CEntries sources, int32_t group, int32_t element, double* values) override
    {
        // Only component 0 is read and written. A source that lacks the element contributes its
        // default, since value() falls back to that.
        values[0] = 0.0;
        for (const CEntry& source : sources)
            values[0] += source.values->value(group, element, 0);
        return 1;
    }
};

class ParamFilters : public ParamInstance {
protected:
    void SetUp() override
    {
        ParamInstance::SetUp();
        registerFilterClasses();
    }
    void TearDown() override
    {
        // The filters refer to parameters that the base class takes down next, so this order must
        // stay.
        filters.clear(); // detached before the parameters go
        ParamInstance::TearDown();
    }

    CAudioParamFilterDef* definition(const char* tag, const Attrs& attrs)
    {
        CObject* made = nullptr;
        // The counter gives each definition a name of its own, because one test may create several
        // under the same parent.
        const std::string name = "filter" + std::to_string(++definitionCount);
        EXPECT_OK(create(params, tag, name.c_str(), attrs, &made));
        return dynamic_cast<CAudioParamFilterDef*>(made);
    }

    // A filter of the definition over the collector's parameters of these
    // names, initialised and attached.
    CAudioParamFilter* attach(CAudioParamFilterDef* def, const std::vector<const char*>& sources,
                              const std::vector<const char*>& destinations)
    {
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        // The filter works on the names passed here, not on the "src" and "dst" of its definition.
        // That is why tests can put placeholder names in the definition and bind the filter to
        // other parameters.
        EXPECT_OK(filter->init(def, collector, names(sources), names(destinations)));
        // Comes after init(), which only resolves the parameters; the filter reacts to changes
        // from this call on.
        filter->update();
        // Moving the pointer leaves the filter itself at its address, so the attachment made above
        // stays good.
        filters.push_back(std::move(filter));
        return filters.back().get();
    }

    // Band gains (three elements, 1.0 each unless given), output gain and
    // input gain, with the product's fixed-gain filter between them. Each
    // call makes parameters of their own.
    void fixedGain(const char* coeffs = "-0.35,-0.35,-0.2", const char* bandDefaults = "1,1,1")
    {
        // The number goes into all three parameter names. A test can then call this again and
        // start from untouched defaults, without the values or filters of the call before.
        const std::string n = std::to_string(++fixedGainCount);
        const std::string gainName = "eq.gain" + n, outName = "outgain" + n, inName = "ingain" + n;
        gains = param(gainName.c_str(), defineFloat(gainName.c_str(), bandDefaults));
        outGain = param(outName.c_str(), defineFloat(outName.c_str(), "1"));
        inGain = param(inName.c_str(), defineFloat(inName.c_str(), "1"));
        attach(definition("audio:param-filter-fixedag",
                          {{"src", "eq.gain,outgain"}, {"dst", "ingain"}, {"coeffs", coeffs}}),
               {gainName.c_str(), outName.c_str()}, {inName.c_str()});
    }

    void setBands(const std::vector<double>& values, int32_t group = 0)
    {
        // Element 0 is the first one written, and the final true makes the group exactly as long
        // as the list. Setting {1} leaves one element, and bands 2 and 3 then come from the
        // defaults.
        Change change(kFloat1, group, 0, values, true);
        gains->setValues(change, nullptr, {});
    }

    // Element 0, component 0 of the current values; what the audio side sees is read separately
    // through audioValues().
    static double value(const CAudioParam* p, int32_t group = 0) { return p->currentValues().value(group, 0, 0); }

    CAudioParam* gains = nullptr;
    CAudioParam* outGain = nullptr;
    CAudioParam* inGain = nullptr;
    std::vector<std::unique_ptr<CAudioParamFilter>> filters;
    int definitionCount = 0;
    int fixedGainCount = 0;
};

// --- definitions and set-up

TEST_F(ParamFilters, DefinitionSplitsItsNamesAtCommasKeepingBlanks)
{
    CAudioParamFilterDef* def =
        definition("audio:param-filter-bypass-os", {{"src", "a,,b, c ,"}, {"dst", "d"}});
    // The text splits into "a", "", "b", " c " and "". Empty pieces are dropped, while a piece
    // with blanks keeps them, so " c " is not the same name as "c".
    EXPECT_EQ(namesOf(def->getSourceNames()), (std::vector<std::string>{"a", "b", " c "}));
    EXPECT_EQ(namesOf(def->getDestinationNames()), std::vector<std::string>{"d"});

    CObject* made = nullptr;
    // Commas alone leave no name at all, which is the same failure as having no list.
    EXPECT_ERROR(create(params, "audio:param-filter-bypass-os", "nosrc", {{"src", ",,"}, {"dst", "d"}}, &made),
                 "No source parameters defined.");
    EXPECT_ERROR(create(params, "audio:param-filter-bypass-os", "nodst", {{"src", "a"}}, &made),
                 "No destination parameters defined.");
}

TEST_F(ParamFilters, SetUpAcceptsOneToNineNamesAsEachFilterNeeds)
{
    const std::vector<const char*> nine = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    std::vector<const char*> ten = nine;
    ten.push_back("s10");
    struct Case {
        const char* label;
        const char* tag;
        std::vector<const char*> sources;
        std::vector<const char*> destinations;
        const char* error; // null: accepted
    };
    // Nine names are the most on either side. The least number depends on the filter: the
    // oversampling bypass needs two sources, group solo is content with one. None of these
    // parameters has been given a definition, and set-up does not ask for one.
    const Case cases[] = {
        {"nine sources", "audio:param-filter-fixedag", nine, {"d"}, nullptr},
        {"ten sources", "audio:param-filter-fixedag", ten, {"d"},
         "Too many source parameters 10 defined in the param filter."},
        {"one source for bypass-OS", "audio:param-filter-bypass-os", {"s1"}, {"d"},
         "Not enough source parameters 1 defined in the param filter (required 2)."},
        {"one source for group solo", "audio:param-filter-bypass-group-solo", {"s1"}, {"d"}, nullptr},
        {"no destination", "audio:param-filter-bypass-group-solo", {"s1"}, {},
         "Not enough destination parameters 0 defined in the param filter (required 1)."},
        {"ten destinations", "audio:param-filter-bypass-group-solo", {"s1"}, ten,
         "Too many destination parameters 10 defined in the param filter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The definition always has one valid name on each side, so the errors can only come from
        // the lists passed to init().
        CAudioParamFilterDef* def = definition(c.tag, {{"src", "x"}, {"dst", "y"}});
        std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
        CError* err = filter->init(def, collector, names(c.sources), names(c.destinations));
        if (c.error == nullptr) {
            EXPECT_OK(err);
            EXPECT_EQ(filter->getSources().size(), c.sources.size());
        } else {
            EXPECT_ERROR(err, c.error);
        }
    }
}

TEST_F(ParamFilters, SetUpResolvesNamesThroughTheRemapTable)
{
    collector->addNameRemap(CString("proc.gain"), CString("eq.gain"));
    CAudioParamFilterDef* def = definition("audio:param-filter-bypass-group-solo", {{"src", "x"}, {"dst", "y"}});
    std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
    ASSERT_OK(filter->init(def, collector, names({"proc.gain"}), names({"out"})));
    // Compares pointers: the source is the very parameter registered under the new name, not a
    // second one under the old name. A name without an entry in the table, like "out", is used as
    // it stands.
    EXPECT_EQ(filter->getSources()[0], collector->getSharedParam(CString("eq.gain")));
    EXPECT_EQ(filter->getDestinations()[0], collector->getSharedParam(CString("out")));
    collector->releaseNameRemap(CString("proc.gain"));
}

TEST_F(ParamFilters, AttachIntroducesEveryGroupFirstThenEachGroupImmediately)
{
    // Three groups in the source against one in the destination: the calls below run through all
    // the source's groups.
    CAudioParam* source = param("src", defineFloat("src", "1;2;3"));
    param("dst", defineFloat("dst", "0"));
    RecordingFilter filter;
    ASSERT_OK(filter.init(nullptr, collector, names({"src"}), names({"dst"})));
    filter.update();
    EXPECT_TRUE(filter.isAttached());
    // Group 9999 stands for every group at once and comes first. The groups 0, 1 and 2 follow one
    // by one, and all four calls are immediate.
    EXPECT_EQ(filter.calls,
              (std::vector<std::string>{"g9999 immediate", "g0 immediate", "g1 immediate", "g2 immediate"}));

    filter.calls.clear();
    // The filter is attached already, so a second update() must not introduce the groups again.
    // The list then holds only the call for the change below, which is not immediate.
    filter.update(); // once
    source->setValue(1, 5.0, nullptr, nullptr);
    EXPECT_EQ(filter.calls, std::vector<std::string>{"g1"});

    filter.detach();
    source->setValue(1, 6.0, nullptr, nullptr);
    // Still the one call from before: changes after detach() no longer arrive.
    EXPECT_EQ(filter.calls.size(), 1u);
}

TEST_F(ParamFilters, ElementWiseFiltersFillTheRangeOfTheChange)
{
    CAudioParam* source = param("src", defineFloat("src", "1,2"));
    CAudioParam* destination = param("dst", defineFloat("dst", "7"));
    SumFilter filter;
    ASSERT_OK(filter.init(nullptr, collector, names({"src"}), names({"dst"})));
    filter.update();
    // The destination began with a single 7. Attaching has overwritten it and made the group as
    // long as the source's.
    EXPECT_EQ(group(destination->currentValues(), 0), (std::vector<double>{1, 2}));

    // Element 2 only: the destination's elements 0 and 1 stay, element 2 follows.
    Change change(kFloat1, 0, 2, {30});
    // Without a set count the change grows the source group to three elements and leaves the first
    // two alone.
    source->setValues(change, nullptr, {});
    EXPECT_EQ(group(destination->currentValues(), 0), (std::vector<double>{1, 2, 30}));
    // A set count reaches up to the longest source group.
    Change shrink(kFloat1, 0, 0, {10}, true);
    // The source group now has one element, and the destination shrinks with it instead of keeping
    // 2 and 30.
    source->setValues(shrink, nullptr, {});
    EXPECT_EQ(group(destination->currentValues(), 0), std::vector<double>{10});
}

// --- fixed gain

TEST_F(ParamFilters, FixedGainRaisesEachBandToItsCoefficientTimesTheOutputGain)
{
    fixedGain();
    struct Case {
        const char* label;
        std::vector<double> bands;
        double out;
        double expectedDb; // of the input gain relative to the output gain
    };
    const double plus6 = fromDecibels(6.0);
    // In decibels each band adds its coefficient times its gain: -0.35 * 6 = -2.1 for the first
    // two bands and -0.2 * 6 = -1.2 for the third. All three at 6 dB give -0.9 * 6 = -5.4. A band
    // at -3 dB gives +1.05, so a cut raises the input gain.
    const Case cases[] = {
        {"band 1 +6 dB", {plus6, 1, 1}, 1.0, -2.1},
        {"band 2 +6 dB", {1, plus6, 1}, 1.0, -2.1},
        {"band 3 +6 dB", {1, 1, plus6}, 1.0, -1.2},
        {"all +6 dB, out -3 dB", {plus6, plus6, plus6}, fromDecibels(-3.0), -5.4},
        {"band 1 -3 dB", {fromDecibels(-3.0), 1, 1}, 2.0, 1.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setBands(c.bands);
        // The filter runs for the bands and again for this change. Only the second result counts,
        // as the first still uses the output gain of the case before.
        outGain->setValue(0, c.out, nullptr, nullptr);
        // Each band goes from its logarithm to decibels (times 20 / ln 10), is weighted, and goes
        // back (times ln 10 / 20) before exp(). The bands are multiplied one after another,
        // starting from the output gain, to keep the rounding close to the filter's.
        const double expected = c.out * std::exp(std::log(c.bands[0]) * 8.685889638065037 * -0.35 *
                                                 0.11512925464970228) *
                                std::exp(std::log(c.bands[1]) * 8.685889638065037 * -0.35 * 0.11512925464970228) *
                                std::exp(std::log(c.bands[2]) * 8.685889638065037 * -0.2 * 0.11512925464970228);
        EXPECT_DOUBLE_EQ(value(inGain), expected);
        EXPECT_NEAR(decibels(value(inGain) / c.out), c.expectedDb, 1e-9);
    }
}

TEST_F(ParamFilters, FixedGainOfUnitBandsIsExactlyTheOutputGain)
{
    for (const char* coeffs : {"-0.35,-0.35,-0.2", "3,-7.5,0.001"}) {
        SCOPED_TRACE(coeffs);
        fixedGain(coeffs);
        for (double out : {0.1234567, 1.0, 3.981071705534973}) {
            outGain->setValue(0, out, nullptr, nullptr);
            // The logarithm of 1 is 0 and exp(0) is 1, whatever the coefficient, so the output
            // gain is multiplied by exactly 1 and the comparison needs no tolerance.
            EXPECT_EQ(value(inGain), out);
        }
        filters.clear();
    }
}

TEST_F(ParamFilters, FixedGainCoefficientsAndMissingBands)
{
    const double g = fromDecibels(6.0);
    struct Case {
        const char* label;
        const char* coeffs;
        const char* bandDefaults;
        std::vector<double> bands; // group 0 as set
        double expectedDb;
    };
    // With the coefficient 1.0, a band at 6 dB passes its full 6 dB on, where a well-read -0.35
    // would give -2.1. Dropping empty pieces moves the later ones up, so -0.2 is still the third
    // coefficient and gives -1.2. The defaults 2 and 4 are about 6.02 and 12.04 dB, together about
    // -4.52 dB.
    const Case cases[] = {
        // A piece that is not a number counts as 1.0, blanks make it one.
        {"not a number", "-0.35,x,-0.2", "1,1,1", {1, g, 1}, 6.0},
        {"blank before a number", "-0.35, -0.35,-0.2", "1,1,1", {1, g, 1}, 6.0},
        {"empty pieces dropped", "-0.35,,-0.35,,-0.2", "1,1,1", {1, 1, g}, -1.2},
        // Elements the group lacks take the band source's defaults.
        {"bands 2 and 3 from defaults", "-0.35,-0.35,-0.2", "1,2,4", {1}, -0.35 * decibels(2) - 0.2 * decibels(4)},
        {"band 3 from default 1", "-0.35,-0.35,-0.2", "1", {g, g}, -4.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixedGain(c.coeffs, c.bandDefaults);
        setBands(c.bands);
        // The output gain keeps its default of 1 here, so the input gain can be read in decibels
        // directly.
        EXPECT_NEAR(decibels(value(inGain)), c.expectedDb, 1e-9);
        filters.clear();
    }
}

TEST_F(ParamFilters, FixedGainFollowsEachGroupAndLeavesNonFiniteResultsOut)
{
    fixedGain();
    const double g = fromDecibels(6.0);
    setBands({g, 1, 1}, 1);
    // The output gain of group 1 alone is changed. Group 0 must go on using its own values, which
    // are all 1.
    outGain->setValue(1, 2.0, nullptr, nullptr);
    EXPECT_NEAR(decibels(value(inGain, 1) / 2.0), -2.1, 1e-9);
    EXPECT_EQ(value(inGain, 0), 1.0);

    // A band gain of 0 has no finite power: the input gain stays.
    const double before = value(inGain, 1);
    // The logarithm of 0 is minus infinity. Times -0.35 it turns positive, and exp() of that is
    // infinite; such a result is not written.
    setBands({0, 1, 1}, 1);
    EXPECT_EQ(value(inGain, 1), before);
}

TEST_F(ParamFilters, SourceWithoutDefinitionStopsTheFilterUntilItHasOne)
{
    gains = param("eq.gain", defineFloat("gain", "1,1,1"));
    outGain = collector->getSharedParam(CString("outgain")); // no definition yet
    inGain = param("ingain", defineFloat("ingain", "0.5"));
    attach(definition("audio:param-filter-fixedag",
                      {{"src", "eq.gain,outgain"}, {"dst", "ingain"}, {"coeffs", "-0.35,-0.35,-0.2"}}),
           {"eq.gain", "outgain"}, {"ingain"});
    setBands({fromDecibels(6.0), 1, 1});
    // The default of 0.5 is still there: neither attaching nor the band change wrote anything
    // while a source had no definition.
    EXPECT_EQ(value(inGain), 0.5);

    // Getting a definition is enough to start the filter. It uses the 6 dB already stored in band
    // 1 and the new output gain of 2, without another change to either source.
    outGain->setDefinition(defineFloat("outgain", "2"), nullptr, {});
    EXPECT_NEAR(decibels(value(inGain) / 2.0), -2.1, 1e-9);
}

TEST_F(ParamFilters, FiltersNeverNoteUndo)
{
    // All three parameters are storable, so a missing note for the input gain comes from the
    // filter's way of writing and not from the parameter's flags.
    const Attrs storable = {{"is-storable", "true"}};
    gains = param("eq.gain", defineFloat("gain", "1,1,1", storable));
    outGain = param("outgain", defineFloat("outgain", "1", storable));
    inGain = param("ingain", defineFloat("ingain", "1", storable));
    attach(definition("audio:param-filter-fixedag",
                      {{"src", "eq.gain,outgain"}, {"dst", "ingain"}, {"coeffs", "-0.35,-0.35,-0.2"}}),
           {"eq.gain", "outgain"}, {"ingain"});
    UndoCounter undo;
    Change change(kFloat1, 0, 0, {2.0});
    // The undo record travels in the options of this one change and is told about "eq.gain" before
    // and after it. The filter's write to "ingain" happens during the same call and must not reach
    // the record.
    gains->setValues(change, nullptr, {&undo, nullptr, false});
    EXPECT_EQ(undo.noted, (std::vector<std::string>{"eq.gain", "eq.gain"}));
    EXPECT_NE(value(inGain), 1.0); // the filter ran
}

// --- bypass switches

TEST_F(ParamFilters, OversamplingBypassFromModeAndLevel)
{
    // The range reaches below 0 so that the negative values of the cases arrive at the filter
    // unclamped.
    const Attrs range = {{"min-values", "-10"}, {"max-values", "10"}};
    CAudioParam* mode = param("oversampling", defineFloat("mode", "1", range));
    CAudioParam* level = param("host-level", defineFloat("level", "0", range));
    CAudioParam* bypass = param("bypass", defineFloat("bypass", "0.5"));
    attach(definition("audio:param-filter-bypass-os", {{"src", "a,b"}, {"dst", "c"}}), {"oversampling", "host-level"},
           {"bypass"});
    EXPECT_EQ(value(bypass), 1.0); // (1, 0) from the defaults at attach

    struct Case {
        double mode;
        double level;
        double expected;
    };
    // The bypass is 1 when the mode rounds to 0 or 1 and the level rounds to 0. A mode of 1.4
    // still counts as 1, and a level of 0.4 as 0. Halves round away from zero: a mode of 0.5
    // becomes 1 and passes, -0.5 becomes -1 and does not.
    const Case cases[] = {
        {1, 0, 1.0}, {2, 0, 0.0},  {0, 0, 1.0},   {0, 2, 0.0},    {3, -1, 0.0},
        {3, 0, 0.0}, {0, -1, 0.0}, {1.4, 0, 1.0}, {0.5, 0.4, 1.0}, {-0.4, -0.4, 1.0}, {-0.5, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        mode->setValue(0, c.mode, nullptr, nullptr);
        // Between these two calls the filter sees the new mode with the old level, so the result
        // is read only after both.
        level->setValue(0, c.level, nullptr, nullptr);
        EXPECT_EQ(value(bypass), c.expected);
    }

    // Only group 0 counts.
    mode->setValue(0, 1, nullptr, nullptr);
    level->setValue(0, 0, nullptr, nullptr);
    // The pair (2, 5) would switch the bypass off if group 1 were looked at.
    mode->setValue(1, 2, nullptr, nullptr);
    level->setValue(1, 5, nullptr, nullptr);
    EXPECT_EQ(value(bypass), 1.0);
    EXPECT_EQ(bypass->currentValues().groupCount(), 1);
}

TEST_F(ParamFilters, GroupSoloBypassWhileNoGroupIsSoloed)
{
    CAudioParam* solo = param("channel-group-solo", defineFloat("solo", "0;0;0"));
    CAudioParam* bypass = param("group-solo-bypass", defineFloat("bypass", "0"));
    attach(definition("audio:param-filter-bypass-group-solo", {{"src", "a"}, {"dst", "b"}}), {"channel-group-solo"},
           {"group-solo-bypass"});
    EXPECT_EQ(value(bypass), 1.0);

    struct Case {
        const char* label;
        std::vector<double> groups;
        double expected;
    };
    // A group counts as soloed from 0.5 upwards, and one such group is enough to end the bypass.
    // The groups are judged singly and not added up: three times 0.49 is still none.
    const Case cases[] = {
        {"none soloed", {0, 0, 0}, 1.0},
        {"group 1 at 0.5", {0, 0.5, 0}, 0.0},
        {"group 2 on", {0, 0, 1}, 0.0},
        {"just below 0.5", {0.49, 0.49, 0.49}, 1.0},
        {"group 0 on", {1, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sets every group anew in each case, so nothing is left over from the case before.
        for (int32_t g = 0; g < int32_t(c.groups.size()); ++g)
            solo->setValue(g, c.groups[g], nullptr, nullptr);
        EXPECT_EQ(value(bypass), c.expected);
        EXPECT_EQ(bypass->currentValues().groupCount(), 1); // always group 0
    }
}

TEST_F(ParamFilters, GroupSoloIgnoresAnEmptyGroupWhateverItsDefault)
{
    CAudioParam* solo = param("solo", defineFloat("solo", "1"));
    CAudioParam* bypass = param("bypass", defineFloat("bypass", "0.5"));
    attach(definition("audio:param-filter-bypass-group-solo", {{"src", "a"}, {"dst", "b"}}), {"solo"}, {"bypass"});
    EXPECT_EQ(value(bypass), 0.0);
    // No values but a set count: group 0 is left with no elements.
    Change empty(kFloat1, 0, 0, {}, true);
    solo->setValues(empty, nullptr, {});
    // Reading the missing element would give the default of 1, which means soloed. The bypass
    // comes on, so the filter skips a group without elements and does not ask for its default.
    EXPECT_EQ(value(bypass), 1.0);
}

TEST_F(ParamFilters, GroupSoloWithoutDefinitionGivesBypass)
{
    CAudioParam* solo = collector->getSharedParam(CString("solo")); // no definition
    CAudioParam* bypass = param("bypass", defineFloat("bypass", "0"));
    // Runs the filter by hand, without init() or update(), so that apply() meets a source without
    // a definition. An attached filter is stopped in that state and would not get this far.
    CAudioParamFilterBypassGroupSolo filter;
    CAudioParamFilterEntry entries[2];
    // The source entry gets no definition record and no guard; only the destination below has
    // both.
    entries[0].param = solo;
    entries[0].values = &solo->currentValues();
    entries[1].param = bypass;
    entries[1].info = bypass->getDefinition();
    entries[1].values = &bypass->currentValues();
    // The destination is written in apply(), so its guard is taken first and is kept in the entry.
    acquireParamLock(entries[1].guard, bypass, nullptr);
    CAudioParamChange change;
    filter.apply({&entries[0], 1}, {&entries[1], 1}, change, {});
    EXPECT_EQ(value(bypass), 1.0);
}

// --- a parameter held by another thread

// Holds a parameter's guard on a thread of its own until released.
class GuardHolder {
public:
    // Returns only once the thread holds the guard, so whatever the test does next surely finds
    // the parameter busy.
    explicit GuardHolder(CAudioParam* p)
    {
        std::promise<void> held;
        thread_ = std::thread([this, p, &held] {
            CAudioParamLock guard;
            acquireParamLock(guard, p, nullptr);
            held.set_value();
            // Keeps the guard until release() is called; nothing else ends this wait.
            release_.get_future().wait();
            releaseParamLock(guard); // the last section closes here: put-off runs come now
        });
        held.get_future().wait();
    }
    // Also covers a test that ends early: destroying a thread that was not joined would end the
    // whole program.
    ~GuardHolder() { release(); }
    void release()
    {
        // After a first release the thread is joined, so a second call, such as the destructor's,
        // does nothing. Setting the promise twice would throw.
        if (!thread_.joinable())
            return;
        release_.set_value();
        // Put-off runs take place on the holder's thread as it gives up the guard, so after the
        // join their results can be checked.
        thread_.join();
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

TEST_F(ParamFilters, BusyParameterPutsTheRunOffUntilTheLastSectionCloses)
{
    fixedGain();
    const double g = fromDecibels(6.0);
    // Holds a source the test does not change. The filter needs all its parameters for a run, so
    // this one alone is enough to put it off.
    GuardHolder holder(outGain);
    setBands({g, 1, 1});     // does not wait for the output gain
    setBands({g, g, 1});     // put off again: one run covers both
    EXPECT_EQ(value(inGain), 1.0);
    holder.release();
    // Bands 1 and 2 at 6 dB give twice -2.1 dB. The values of the first change alone would have
    // given -2.1, so the run reads the sources when it takes place.
    EXPECT_NEAR(decibels(value(inGain)), -4.2, 1e-9); // from the present values
    runChunk(); // the put-off change went the usual way to the audio side
    EXPECT_EQ(inGain->audioValues().value(0, 0, 0), value(inGain));
}

TEST_F(ParamFilters, PutOffRunCoversEachGroupItWasGiven)
{
    fixedGain();
    const double g = fromDecibels(6.0);
    {
        // This time the destination is held. The block ends before the checks, and the holder's
        // destructor releases the guard and waits for the thread.
        GuardHolder holder(inGain);
        setBands({g, 1, 1}, 2);
        setBands({1, 1, g}, 0);
    }
    // Group 2 has band 1 raised (-0.35 * 6) and group 0 band 3 (-0.2 * 6). Both were put off, and
    // the later change did not displace the earlier one.
    EXPECT_NEAR(decibels(value(inGain, 2)), -2.1, 1e-9);
    EXPECT_NEAR(decibels(value(inGain, 0)), -1.2, 1e-9);
    EXPECT_EQ(inGain->currentValues().elementCount(1), 0); // group 1 was not changed
}

TEST_F(ParamFilters, FilterDestroyedWithARunPutOffIsNotCalled)
{
    fixedGain();
    GuardHolder holder(inGain);
    setBands({2, 1, 1});
    // Destroys the filter while its run is still waiting. This has to come before the release, or
    // the run would already have taken place.
    filters.clear();
    holder.release(); // delivers nothing to the destroyed filter
    // A run would have left 2^-0.35, about 0.78; the default of 1 shows that none happened.
    EXPECT_EQ(value(inGain), 1.0);
}

} // namespace
