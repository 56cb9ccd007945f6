// Runtime parameters: the steps of a change in their order, the gap fill of a
// change past a group's end, the setters, restoring defaults, the value blob
// (a blob that fails changes nothing), definitions, filters and the preset
// names of registries.
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamSourceListener.h"
#include "Audio/Params/CAudioParamUndoNotes.h"
#include "Core/CBuffer.h"
#include "ParamInstance.h"

#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Groups = std::vector<std::vector<double>>;

// An empty group comes back as an empty vector, so a comparison tells a group without elements
// from a group that does not exist.
Groups groupsOf(const CAudioParamStorage& s)
{
    Groups out;
    for (int32_t g = 0; g < s.groupCount(); ++g)
        out.push_back(group(s, g));
    return out;
}

std::vector<double> defaultsOf(const CAudioParamStorage& s)
{
    return std::vector<double>(s.defaults(), s.defaults() + s.defaultCount());
}

// Notes what an undo record is told.
class UndoNotes : public CAudioParamUndoNotes {
public:
    void recordBefore(const CString& name, int32_t group, const CAudioParamStorage& values, bool empty) override
    {
        note("before", name, group, values, empty);
    }
    void recordAfter(const CString& name, int32_t group, const CAudioParamStorage& values, bool empty) override
    {
        note("after", name, group, values, empty);
    }

    std::vector<std::string> notes;
    // Optional log shared with the other observers of a test, which makes the order between them
    // visible. It is not owned and must outlive the calls.
    std::vector<std::string>* steps = nullptr;

private:
    // The element count is read from the storage during the call, so a "before" note shows the old
    // size and an "after" note the new one. Growing group 0 of p from one to four elements gives
    // "before p g0 n1" and "after p g0 n4".
    void note(const char* when, const CString& name, int32_t group, const CAudioParamStorage& values, bool empty)
    {
        std::string text = std::string(when) + " " + name.toStdString() + " g" + std::to_string(group) + " n" +
                           std::to_string(values.elementCount(group)) + (empty ? " empty" : "");
        notes.push_back(text);
        if (steps != nullptr)
            steps->push_back("undo " + std::string(when));
    }
};

// A filter reading the parameter: records each call.
class SourceFilter : public CAudioParamSourceListener {
public:
    void onSourceChange(const CAudioParamLock* guard, const CAudioParamChange& change,
                        const CAudioParamChangeOptions& options) override
    {
        // An ordinary change of one element in group 1 reads "g1 first0 n1". The suffixes appear
        // for an immediate call and for a null guard, so an expected text without "unguarded" also
        // checks that a lock was passed.
        calls.push_back("g" + std::to_string(change.group) + " first" + std::to_string(change.firstElement) + " n" +
                        std::to_string(change.elementCount) + (options.immediate ? " immediate" : "") +
                        (guard != nullptr ? "" : " unguarded"));
        if (steps != nullptr)
            steps->push_back("filter");
    }

    std::vector<std::string> calls;
    std::vector<std::string>* steps = nullptr;
};

// Gives these tests a suite name of their own; the fixtures for defaults and blobs below derive
// from it.
class AudioParam : public ParamInstance {};

// --- the change path

TEST_F(AudioParam, SetValuesRunsItsStepsInOrderOnTheExtendedRecord)
{
    // The registry is created before the parameter, under the name that the param-registry
    // attribute of the definition refers to. getLinkedRegistry() then has to return this very
    // object.
    CObject* made = nullptr;
    ASSERT_OK(create(plugin, "test:registry", "selector-registry", {}, &made));
    auto* registry = dynamic_cast<FakeRegistry*>(made);
    CAudioParam* p = param("p", defineFloat("p", "10,20,30", {{"is-storable", "true"}, {"param-registry", "selector-registry"}}));
    ASSERT_EQ(p->getLinkedRegistry(), registry);
    p->setValue(0, 5.0, nullptr, nullptr); // group 0 holds one element

    std::vector<std::string> steps;
    UndoNotes undo;
    undo.steps = &steps;
    SourceFilter filter;
    p->addFilter(&filter, nullptr);
    // Set after addFilter on purpose: adding a filter calls it at once for the existing groups,
    // and those calls would otherwise stand at the front of the step log.
    filter.steps = &steps;
    CAudioParamChangeList handed;
    // Runs inside setValues. The node count and first element it logs prove that the change is
    // already in the caller's list, and already extended to start at element 1, when the registry
    // hears of it.
    registry->onSelector = [&](const CAudioParamChange& c, const CAudioParamChangeOptions&) {
        steps.push_back("registry, handed over " + std::to_string(nodeCount(&handed)) + ", first" +
                        std::to_string(c.firstElement));
    };
    NoticeRecorder& notices = record(p);
    notices.onNotice = [&](const CAudioParamChangeNotice&) { steps.push_back("notice"); };

    // Targets element 3 while the group ends after element 0. Elements 1 and 2 are missing, so the
    // change is widened to 1..3 with the defaults 20 and 30 in front of the 7.
    Change change(kFloat1, 0, 3, {7.0});
    p->setValues(change, nullptr, {&undo, &handed, false});

    EXPECT_EQ(steps, (std::vector<std::string>{"undo before", "undo after", "registry, handed over 1, first1",
                                               "notice", "filter"}));
    EXPECT_EQ(undo.notes, (std::vector<std::string>{"before p g0 n1", "after p g0 n4"}));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].first, 1);
    EXPECT_EQ(notices.notices[0].values, (std::vector<double>{20, 30, 7}));
    ASSERT_EQ(nodeCount(&handed), 1);
    // The list for the audio side must carry the widened record too, not the single element that
    // was passed in.
    EXPECT_EQ(handed.first()->change.firstElement, 1);
    EXPECT_EQ(handed.first()->change.elementCount, 3);
    // The filter is a local object, so it has to be detached before it goes out of scope; the
    // parameter is not destroyed here.
    p->removeFilter(&filter, nullptr);
}

TEST_F(AudioParam, ChangePastTheGroupEndCarriesTheSkippedDefaults)
{
    // Float: defaults 10, 20, 30; group 0 holds [5].
    CAudioParam* f = param("f", defineFloat("f", "10,20,30"));
    f->setValue(0, 5.0, nullptr, nullptr);
    NoticeRecorder& floats = record(f);
    Change floatChange(kFloat1, 0, 3, {7.0});
    f->setValues(floatChange, nullptr, {});

    // String: defaults a, b, c; group 0 holds ["s"].
    CAudioParam* s = param("s", defineString("s", "a,b,c"));
    // The trailing true makes the group end where the change ends: [a, b, c] becomes ["s"] instead
    // of ["s", b, c]. Without it there would be no gap for the next change to fill.
    Change first(0, 0, {"s"}, true);
    s->setValues(first, nullptr, {});
    NoticeRecorder& strings = record(s);
    s->setString(0, 3, CString("x"), nullptr, nullptr, {});

    ASSERT_EQ(floats.notices.size(), 1u);
    EXPECT_EQ(floats.notices[0].first, 1);
    EXPECT_EQ(floats.notices[0].count, 3);
    EXPECT_EQ(floats.notices[0].values, (std::vector<double>{20, 30, 7}));
    ASSERT_EQ(strings.notices.size(), 1u);
    EXPECT_EQ(strings.notices[0].first, 1);
    EXPECT_EQ(strings.notices[0].texts, (std::vector<std::string>{"b", "c", "x"}));

    // The current values follow a setter at once, the audio values only when a chunk has run. Both
    // must end up with the same filled gap.
    runChunk();
    EXPECT_EQ(group(f->audioValues(), 0), (std::vector<double>{5, 20, 30, 7}));
    EXPECT_EQ(group(f->currentValues(), 0), (std::vector<double>{5, 20, 30, 7}));
    EXPECT_EQ(texts(s->audioValues(), 0, 4), (std::vector<std::string>{"s", "b", "c", "x"}));
    EXPECT_EQ(texts(s->currentValues(), 0, 4), (std::vector<std::string>{"s", "b", "c", "x"}));
}

TEST_F(AudioParam, SetValueLeavesOneElementInTheGroup)
{
    CAudioParam* p = param("p", defineFloat("p", "10,20,30"));
    NoticeRecorder& notices = record(p);
    // Unlike a one-element change through setValues, setValue also cuts the group: the three
    // defaults shrink to [42].
    p->setValue(0, 42.0, nullptr, nullptr);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{42});
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].originator, p); // null originator: the parameter
    runChunk();
    EXPECT_EQ(group(p->audioValues(), 0), std::vector<double>{42});
}

TEST_F(AudioParam, SettersOfAnotherDataTypeDoNothing)
{
    CAudioParam* f = param("f", defineFloat("f", "1"));
    CAudioParam* s = param("s", defineString("s", "a"));
    NoticeRecorder& floats = record(f);
    NoticeRecorder& strings = record(s);

    // The float parameter gets a string and raw bytes, and the string parameter gets a number.
    // Each call must return without a notice and without touching the values.
    f->setString(0, 0, CString("text"), nullptr, nullptr, {});
    CBuffer bytes(4);
    f->setRaw(0, 0, bytes, nullptr, nullptr, {});
    s->setValue(0, 3.0, nullptr, nullptr);

    EXPECT_TRUE(floats.notices.empty());
    EXPECT_TRUE(strings.notices.empty());
    EXPECT_EQ(group(f->currentValues(), 0), std::vector<double>{1});
    // Reading with the wrong type is harmless as well: a float parameter gives an empty string,
    // not its number as text.
    EXPECT_EQ(f->getString(0, 0), CString());
    EXPECT_EQ(s->getString(0, 0), CString("a"));
    EXPECT_EQ(s->getString(5, 7), CString("a")); // a missing element reads its fallback default
}

TEST_F(AudioParam, UndoNotesOnlyStorableAndPersistentParameters)
{
    struct Case {
        const char* label;
        Attrs flags;
        size_t notes;
    };
    // Two notes are one "before" and one "after". Being global does not count for undo, and the
    // value changes in all four cases whether or not it is noted.
    const Case cases[] = {
        {"storable", {{"is-storable", "true"}}, 2},
        {"persistent", {{"is-persistent", "true"}}, 2},
        {"global only", {{"is-global", "true"}}, 0},
        {"neither", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioParam* p = param(c.label, defineFloat(c.label, "1", c.flags));
        UndoNotes undo;
        Change change(kFloat1, 0, 0, {2.0});
        p->setValues(change, nullptr, {&undo, nullptr, false});
        EXPECT_EQ(undo.notes.size(), c.notes);
        EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{2});
    }
}

TEST_F(AudioParam, ChangeListKeepsEveryChangeUntilHandedOver)
{
    CAudioParam* p = param("p", defineFloat("p", "1"));
    // Applies what creating the parameter left pending, so that the chunk counts below cover just
    // the two changes of this test.
    runChunk();
    CAudioParamChangeList* batch = CAudioParamCollector::newChangeList();
    for (double v : {2.0, 3.0}) {
        Change change(kFloat1, 0, 0, {v});
        p->setValues(change, nullptr, {nullptr, batch, false});
    }
    EXPECT_EQ(nodeCount(batch), 2); // no merging in the caller's list
    // runChunk returns the number of changes it applied. It is 0 here because the batch still
    // belongs to the caller and the collector has not been given it.
    EXPECT_EQ(runChunk(), 0);

    collector->handOverChanges(batch);
    EXPECT_EQ(batch, nullptr); // nothing was pending: the list itself is pending now
    EXPECT_EQ(runChunk(), 2);
    // The two changes are applied in the order they were made, 2 and then 3, so the later one
    // remains.
    EXPECT_EQ(group(p->audioValues(), 0), std::vector<double>{3});
}

TEST_F(AudioParam, SetDefinitionAgainKeepsValuesAnotherReplacesThem)
{
    const CAudioParamInfo& one = defineFloat("one", "1,2");
    const CAudioParamInfo& two = define("two", {{"element-size", "2"},
                                                {"converter", "shared::audio.paramcvt.real"},
                                                {"converter2", "shared::audio.paramcvt.real"},
                                                {"min-values", "0 0"},
                                                {"max-values", "9 9"},
                                                {"def-values", "3 4"}});
    CAudioParam* p = param("p", one);
    p->setValue(0, 9.0, nullptr, nullptr);
    // Setting the same definition object again must not reset anything, so the 9 survives. A
    // different definition replaces layout, current values and defaults together.
    p->setDefinition(one, nullptr, {});
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{9});

    p->setDefinition(two, nullptr, {});
    EXPECT_EQ(p->currentValues().layout().elementSize, 2);
    // With an element size of 2, the values 3 and 4 form one element of two components, not two
    // elements.
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{3, 4}}));
    EXPECT_EQ(groupsOf(p->defaultValues()), (Groups{{3, 4}}));
    runChunk();
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{3, 4}}));
}

TEST_F(AudioParam, ResolveDefinitionFollowsTheFirstMatchingRule)
{
    defineFloat("gain", "4");
    // A rule swaps a name prefix, and the search goes on until the new name has a definition. For
    // plugin.gain the first rule does not match, the second leads to nowhere.gain, which is not
    // defined, and the third finds params.gain. So a matching prefix alone does not end the
    // search.
    CAudioParamRemapRules rules;
    *rules.add() = {CString("other."), CString("params.")};
    *rules.add() = {CString("plugin."), CString("nowhere.")};
    *rules.add() = {CString("plugin."), CString("params.")};

    CAudioParam* p = collector->getSharedParam(CString("plugin.gain"));
    EXPECT_TRUE(p->resolveDefinition(rules, nullptr, {}));
    ASSERT_NE(p->getDefinition(), nullptr);
    EXPECT_EQ(group(p->currentValues(), 0), std::vector<double>{4});

    // No rule leads to a definition for this name, so the call returns false and the parameter
    // stays without one.
    CAudioParam* q = collector->getSharedParam(CString("plugin.missing"));
    EXPECT_FALSE(q->resolveDefinition(rules, nullptr, {}));
    EXPECT_EQ(q->getDefinition(), nullptr);
}

// --- defaults

struct DefaultCase {
    const char* label;
    // -1 addresses every group and 9999 the defaults themselves. An element of -1 means the whole
    // group.
    int32_t group;
    int32_t element;
    bool flag; // setToDefault: set-count; resetValues: from-first
    Groups groups;
    std::vector<double> defaults;
};

// Definition defaults: group 0 [10, 20, 30] (the three fallback vectors),
// group 1 [40]. Current values before each case: [1, 2, 3, 4], [5, 6], [7].
class AudioParamDefaults : public AudioParam {
protected:
    CAudioParam* prepared()
    {
        CAudioParam* p = param("p", defineFloat("p", "10,20,30;40"));
        // The flag true ends each group after its change. Group 0 thereby grows past its three
        // defaults, group 1 grows past its one, and group 2 exists although the definition has no
        // such group.
        for (Change* c : {new Change(kFloat1, 0, 0, {1, 2, 3, 4}, true), new Change(kFloat1, 1, 0, {5, 6}, true),
                          new Change(kFloat1, 2, 0, {7}, true)}) {
            p->setValues(*c, nullptr, {});
            // The record is deleted right after the call, so setValues may not keep a pointer to
            // it.
            delete c;
        }
        return p;
    }
};

TEST_F(AudioParamDefaults, SetToDefault)
{
    // Defaults come from the three fallback vectors, and an index past them reads vector 0. For
    // element 3 of group 1, holding [5, 6], the gap at element 2 takes 30 and element 3 takes 10.
    // Whole groups above 0 become empty, even group 1 with its 40 in the definition; resetValues
    // is the call that brings the 40 back. Group 9999 changes the defaults and rebuilds the values
    // from them, which drops groups 1 and 2.
    const DefaultCase cases[] = {
        {"every group", -1, -1, true, {{10, 20, 30}, {}, {}}, {10, 20, 30}},
        {"group 0", 0, -1, true, {{10, 20, 30}, {5, 6}, {7}}, {10, 20, 30}},
        {"group 1 becomes empty", 1, -1, true, {{1, 2, 3, 4}, {}, {7}}, {10, 20, 30}},
        {"element 2 keeps the count", 0, 2, false, {{1, 2, 30, 4}, {5, 6}, {7}}, {10, 20, 30}},
        {"element 2 ends the group", 0, 2, true, {{1, 2, 30}, {5, 6}, {7}}, {10, 20, 30}},
        {"element 3 reads vector 0", 1, 3, false, {{1, 2, 3, 4}, {5, 6, 30, 10}, {7}}, {10, 20, 30}},
        {"re-initialised from the definition", 9999, -1, true, {{10, 20, 30}}, {10, 20, 30}},
        {"one default from the definition", 9999, 0, true, {{10}}, {10}},
        {"defaults grow by one", 9999, 3, true, {{10, 20, 30, 10}}, {10, 20, 30, 10}},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioParam* p = prepared();
        p->setToDefault(c.group, c.element, c.flag, nullptr, {});
        EXPECT_EQ(groupsOf(p->currentValues()), c.groups);
        EXPECT_EQ(defaultsOf(p->currentValues()), c.defaults);
        runChunk();
        EXPECT_EQ(groupsOf(p->audioValues()), c.groups);
        // Each case needs an untouched parameter "p", so the fixture is rebuilt by hand. The calls
        // stay in balance because the framework runs its own TearDown after the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(AudioParamDefaults, SetToDefaultOfOneVectorUsesItForEveryElement)
{
    CAudioParam* p = param("p", defineFloat("p", "7"));
    p->setValue(0, 1.0, nullptr, nullptr);
    // Group 0 holds [1], so element 1 is filled on the way to element 2. With a single default
    // vector both read 7.
    p->setToDefault(0, 2, false, nullptr, {});
    EXPECT_EQ(group(p->currentValues(), 0), (std::vector<double>{1, 7, 7}));
}

TEST_F(AudioParamDefaults, SetToDefaultOfAnUnexpectedElementOnlyLogs)
{
    CAudioParam* p = prepared();
    NoticeRecorder& notices = record(p);
    // Drops messages from the setup, so that texts[0] is the message of the call under test.
    log.texts.clear();
    // The defaults may be extended only by the next free index. With three of them element 3 is
    // accepted, as the table above shows, but element 5 would leave a hole and is refused.
    p->setToDefault(9999, 5, true, nullptr, {});
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1, 2, 3, 4}, {5, 6}, {7}}));
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0], "Unexpected Element 5 (expected 3), param 'p'. // p");
}

TEST_F(AudioParamDefaults, ResetValues)
{
    // resetValues restores from the default values group by group, so group 1 gets its 40 back and
    // group 2, which has no defaults, becomes empty. With from-first set, element 1 takes the
    // default of element 0, 10 instead of 20. Past the end of group 1 the fallback vectors apply:
    // element 2 becomes 30 and element 3 wraps to 10.
    const DefaultCase cases[] = {
        {"every group", -1, -1, false, {{10, 20, 30}, {40}, {}}, {10, 20, 30}},
        {"one group", 1, -1, false, {{1, 2, 3, 4}, {40}, {7}}, {10, 20, 30}},
        {"one element", 0, 1, false, {{1, 20, 3, 4}, {5, 6}, {7}}, {10, 20, 30}},
        {"one element from the first default", 0, 1, true, {{1, 10, 3, 4}, {5, 6}, {7}}, {10, 20, 30}},
        {"past the end: fallback defaults up to it", 1, 3, false, {{1, 2, 3, 4}, {5, 6, 30, 10}, {7}}, {10, 20, 30}},
        {"a group the values lack does nothing", 3, -1, false, {{1, 2, 3, 4}, {5, 6}, {7}}, {10, 20, 30}},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        CAudioParam* p = prepared();
        p->resetValues(c.group, c.element, nullptr, {}, c.flag);
        EXPECT_EQ(groupsOf(p->currentValues()), c.groups);
        TearDown();
        SetUp();
    }
}

// --- value blob

class AudioParamBlob : public AudioParam {
protected:
    // A blob of `values` saved from a parameter of [0, 1000] (group 0).
    CBuffer blobOf(const Groups& values)
    {
        // The range reaches 1000 so that a value like 500 gets into the blob unclamped. Any limit
        // seen after a load therefore comes from the parameter that loads it.
        CAudioParam* source = param("source", define("source-def", {{"element-size", "1"},
                                                                    {"converter", "shared::audio.paramcvt.real"},
                                                                    {"min-values", "0"},
                                                                    {"max-values", "1000"},
                                                                    {"def-values", "0"}}));
        for (int32_t g = 0; g < int32_t(values.size()); ++g) {
            // The flag true cuts the group to the given values, so an empty list stores a group
            // without elements.
            Change change(kFloat1, g, 0, values[g], true);
            source->setValues(change, nullptr, {});
        }
        CBuffer blob;
        source->saveValues(blob, nullptr);
        return blob;
    }
};

TEST_F(AudioParamBlob, LoadOfEveryGroupIsClampedAndAnnounced)
{
    CAudioParam* p = param("p", defineFloat("p", "1,2", {{"is-storable", "true"}}));
    Change g1(kFloat1, 1, 0, {5}, true), g2(kFloat1, 2, 0, {6}, true);
    p->setValues(g1, nullptr, {});
    p->setValues(g2, nullptr, {});
    runChunk();
    // The blob has groups 0 and 1 while p has 0 to 2, so this load must change two groups and
    // empty the third. The 500 lies above the range of p and arrives as 100.
    const CBuffer blob = blobOf({{3, 500}, {4}});
    NoticeRecorder& notices = record(p);
    UndoNotes undo;

    ASSERT_OK(p->loadValues(blob, nullptr, false, {&undo, nullptr, false}));
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{3, 100}, {4}}));
    EXPECT_EQ(defaultsOf(p->currentValues()), (std::vector<double>{1, 2}));
    // All groups are noted before the first one changes, and again after the last one has. Group 2
    // is not in the blob and is noted as empty afterwards.
    EXPECT_EQ(undo.notes, (std::vector<std::string>{"before p g0 n2", "before p g1 n1", "before p g2 n1",
                                                    "after p g0 n2", "after p g1 n1", "after p g2 n0 empty"}));
    ASSERT_EQ(notices.notices.size(), 3u);
    // The group that disappears still gets its own notice, with a count of 0, so that listeners
    // can drop its values.
    EXPECT_EQ(notices.notices[2].group, 2);
    EXPECT_EQ(notices.notices[2].count, 0);
    runChunk();
    // The storages differ in shape here: the current values have lost group 2, while the audio
    // values keep it as an empty group.
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{3, 100}, {4}, {}}));
}

TEST_F(AudioParamBlob, FailedLoadChangesNothingAndNamesTheParameter)
{
    CAudioParam* p = param("p", defineFloat("p", "1,2", {{"is-storable", "true"}}));
    CBuffer truncated = blobOf({{3, 4}});
    // Removes the last four bytes, so the data ends before the stored values do.
    truncated.resize(truncated.size() - 4);
    const CAudioParamInfo& pair = define("pair", {{"element-size", "2"},
                                                  {"converter", "shared::audio.paramcvt.real"},
                                                  {"converter2", "shared::audio.paramcvt.real"},
                                                  {"min-values", "0 0"},
                                                  {"max-values", "9 9"},
                                                  {"def-values", "3 4"}});
    // This blob is complete, but its elements have two components and those of p have one.
    CBuffer otherLayout;
    param("pair", pair)->saveValues(otherLayout, nullptr);
    const uint8_t tooShort[2] = {};
    const CBuffer noName(tooShort, 2);
    runChunk(); // the blobs' own parameters

    NoticeRecorder& notices = record(p);
    for (const CBuffer* blob : std::vector<const CBuffer*>{&truncated, &otherLayout, &noName}) {
        // Loading all groups and loading a single group are both tried, since each must reject the
        // blob before it changes anything.
        for (int32_t g : {-1, 0}) {
            SCOPED_TRACE(g);
            UndoNotes undo;
            CError* error = p->loadValues(*blob, nullptr, false, {&undo, nullptr, false}, g);
            ASSERT_NE(error, nullptr);
            // The lines are copied out first because the error is released next.
            const std::vector<std::string> lines = errorLines(error);
            CError::release(error);
            EXPECT_TRUE(lines.back().ends_with(" // p")) << lines.back();
            // No "before" note either: the blob is checked before the undo record hears of the
            // load.
            EXPECT_TRUE(undo.notes.empty());
        }
    }
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1, 2}}));
    // A chunk that applies 0 changes shows that nothing was queued for the audio side.
    EXPECT_EQ(runChunk(), 0);
    EXPECT_EQ(groupsOf(p->audioValues()), (Groups{{1, 2}}));
}

TEST_F(AudioParamBlob, LoadOfOneGroup)
{
    // The parameter: defaults [1, 2], group 0 holding [9].
    struct Case {
        const char* label;
        Groups stored;
        int32_t group;
        int32_t element;
        Groups expected;
        std::vector<double> defaults;
    };
    // A load into one element takes the first stored value and ignores the rest: 33 goes to
    // element 1 and 44 is dropped. If the stored group is empty, the element gets its own default,
    // 2. With group 9999 the value goes into the defaults and the current values are rebuilt:
    // element 0 leaves [33], and element 2 extends [1, 2] to [1, 2, 33].
    const Case cases[] = {
        {"whole group", {{33, 44}}, 1, -1, {{9}, {33, 44}}, {1, 2}},
        {"the first value into an element", {{33, 44}}, 0, 1, {{9, 33}}, {1, 2}},
        {"no element: the element's default", {{}}, 0, 1, {{9, 2}}, {1, 2}},
        {"group 9999 element 0", {{33}}, 9999, 0, {{33}}, {33}},
        {"group 9999 grows the defaults", {{33}}, 9999, 2, {{1, 2, 33}}, {1, 2, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CBuffer blob = blobOf(c.stored);
        CAudioParam* p = param("p", defineFloat("p", "1,2"));
        p->setValue(0, 9.0, nullptr, nullptr);
        ASSERT_OK(p->loadValues(blob, nullptr, false, {}, c.group, c.element, true));
        EXPECT_EQ(groupsOf(p->currentValues()), c.expected);
        EXPECT_EQ(defaultsOf(p->currentValues()), c.defaults);
        TearDown();
        SetUp();
    }
}

TEST_F(AudioParamBlob, LoadOfAnUnexpectedDefaultElementOnlyLogs)
{
    const CBuffer blob = blobOf({{33}});
    CAudioParam* p = param("p", defineFloat("p", "1,2"));
    log.texts.clear();
    // With two defaults the next free index is 2, so element 3 is refused. This counts as a logged
    // message and not as an error: the call succeeds and the values stay.
    ASSERT_OK(p->loadValues(blob, nullptr, false, {}, 9999, 3, true));
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1, 2}}));
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0], "Unexpected LoadElement 3 (expected 2). // p");
}

TEST_F(AudioParamBlob, LoadIntoDefaultsAnnouncesNothing)
{
    const CBuffer blob = blobOf({{5, 500}});
    CAudioParam* p = param("p", defineFloat("p", "1,2"));
    NoticeRecorder& notices = record(p);
    // The third argument, true, sends the blob to the default values. They are clamped like
    // current values, 500 to 100, but the current values stay and no notice goes out.
    ASSERT_OK(p->loadValues(blob, nullptr, true, {}));
    EXPECT_EQ(groupsOf(p->defaultValues()), (Groups{{5, 100}}));
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{1, 2}}));
    EXPECT_TRUE(notices.notices.empty());
    // The reset shows that the loaded defaults are in force: it yields [5, 100] and not the [1, 2]
    // of the definition.
    p->resetValues(-1, -1, nullptr, {}, false);
    EXPECT_EQ(groupsOf(p->currentValues()), (Groups{{5, 100}}));
}

// --- filters and preset names

TEST_F(AudioParam, AddFilterIntroducesEveryGroupThenEachGroupImmediately)
{
    CAudioParam* p = param("p", defineFloat("p", "10,20,30;40"));
    SourceFilter filter;
    // A new filter first hears of the defaults as group 9999, with their count of 3, and then of
    // groups 0 and 1. These introductions carry the immediate flag; the later change through
    // setValue does not.
    p->addFilter(&filter, nullptr);
    EXPECT_EQ(filter.calls,
              (std::vector<std::string>{"g9999 first0 n3 immediate", "g0 first0 n3 immediate", "g1 first0 n1 immediate"}));
    filter.calls.clear();
    p->setValue(1, 2.0, nullptr, nullptr);
    EXPECT_EQ(filter.calls, std::vector<std::string>{"g1 first0 n1"});
    p->removeFilter(&filter, nullptr);
    p->setValue(1, 3.0, nullptr, nullptr);
    EXPECT_EQ(filter.calls.size(), 1u);
}

TEST_F(AudioParam, PresetNamesReadUserAfterAStoredChange)
{
    struct Case {
        const char* label;
        Attrs flags;
        bool registryStoresGlobal;
        bool user;
    };
    // The name turns to "User" if the parameter is storable, or if it is global and the registry
    // stores global parameters. The last row shows that the registry's setting alone is not
    // enough.
    const Case cases[] = {
        {"storable", {{"is-storable", "true"}}, false, true},
        {"global where the registry stores global parameters", {{"is-global", "true"}}, true, true},
        {"global elsewhere", {{"is-global", "true"}}, false, false},
        {"neither", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CObject* made = nullptr;
        ASSERT_OK(create(plugin, "test:registry", "registry", {}, &made));
        auto* registry = dynamic_cast<FakeRegistry*>(made);
        CAudioParam* name = param("name", defineString("name", "Factory"));
        registry->presetName = name;
        registry->globalStorable = c.registryStoresGlobal;
        CAudioParam* p = param("p", defineFloat("p", "1", c.flags));
        p->addRegistry(registry);
        p->addRegistry(registry); // listed once
        NoticeRecorder& notices = record(name);
        UndoNotes undo;

        p->setPresetNameUser(nullptr, 0, &undo);
        p->setPresetNameUser(nullptr, 0, &undo); // already "User": not changed again
        EXPECT_EQ(name->getString(0, 0), CString(c.user ? "User" : "Factory"));
        EXPECT_EQ(notices.notices.size(), c.user ? 1u : 0u);
        if (c.user) {
            // The notice comes from the name parameter, but its originator is p, the parameter
            // whose change caused it.
            EXPECT_EQ(notices.notices[0].originator, p);
        }
        TearDown();
        SetUp();
    }
}

} // namespace
