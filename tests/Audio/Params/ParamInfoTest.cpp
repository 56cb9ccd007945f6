// The parameter description record: its stream form byte for byte, loading
// (version, damaged and truncated streams, bounds), the switch lookups, the
// converter names and the state names, inline and from stored lists.
#include "Audio/Params/CAudioParamStateList.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CAppData.h"
#include "Core/CResourceDirectory.h"
#include "support/ParamTestTree.h"
#include "support/StreamBytes.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// The full converter names, as parseConverterNames looks them up. The same text is written to the
// stream, so the byte tables below use these constants as well.
const char* const kGain = "shared::audio.paramcvt.gain";
const char* const kEnum = "shared::audio.paramcvt.enum";

// The helpers build a valid record and turn a record into its bytes. The tests compare whole
// records through those bytes, which covers each written field at once.
class ParamInfo : public ParamTestTree {
protected:
    // A one-component gain record from -3 to 9 dB with default 0 dB.
    std::unique_ptr<CAudioParamInfo> gainRecord()
    {
        // The steps build on each other: the element size tells how many converters are needed,
        // the names are resolved to converters, and the bounds and defaults then go through those
        // converters. Parsing the bounds before the converters are resolved would leave nothing to
        // turn dB into factors.
        auto info = std::make_unique<CAudioParamInfo>();
        info->elementSize = 1;
        info->visualName = "Filter gain";
        info->fullName = "audio.eq.gain";
        info->converterNames.add(CString(kGain));
        EXPECT_OK(info->parseConverterNames());
        EXPECT_OK(info->parseMinMaxValues(CString("-3"), CString("9")));
        // The text "0,3" gives one group of two elements, stored as factors: 0 dB becomes 1.0 and
        // 3 dB about 1.41.
        EXPECT_OK(info->getDefaultValues().parseDefValues(CString("0,3"), *info));
        return info;
    }

    // Returns the stream form as a string, so two records can be compared, or one record cut
    // short, with plain string operations.
    static std::string saved(const CAudioParamInfo& info)
    {
        return written([&](COutputStream& out) { return info.save(out); });
    }
};

// Element size 1, no states, no switches: after the three strings come the
// element size, the data type, the two single flags, one component entry, a
// state count 0, a switch count 0 and the storage.
TEST_F(ParamInfo, StreamTableByteForByte)
{
    auto info = gainRecord();
    info->storable = true;
    info->global = true;
    info->singleElement = true;
    // The bounds are taken from the record so that the table below tests only their place and
    // exact bits in the stream. Their values are checked on their own at the end.
    const double lo = info->minValues[0];
    const double hi = info->maxValues[0];
    const Bytes expected = Bytes()
                               .u32(1)       // version
                               .u32(1)       // global
                               .u32(1)       // storable
                               .u32(0)       // persistent
                               .str("Filter gain")
                               .str("audio.eq.gain")
                               .str("")      // registry
                               .i32(1)       // element size
                               .u32(0)       // data type
                               .u32(0)       // single group
                               .u32(1)       // single element
                               .str(kGain)
                               .f64(lo)
                               .f64(hi)
                               .u32(0)       // states
                               .u32(0)       // switches
                               .u32(1)       // storage: version, element size, type, groups
                               .u32(1)
                               .u32(0)
                               .u32(1)
                               .u32(2)       // group 0: two elements
                               .f64(1.0)
                               .f64(std::exp(3 / CAudioParamConverterGain::kDbPerNeper));
    EXPECT_EQ(saved(*info), expected.data);
    // A bound in dB is kept as the factor 10^(dB/20): -3 dB gives 10^(-0.15), about 0.708, and 9
    // dB gives 10^0.45, about 2.818.
    EXPECT_DOUBLE_EQ(lo, 0.7079457843841379);
    EXPECT_DOUBLE_EQ(hi, 2.8183829312644537);
}

// States and switches as pairs; one name per switch value, surplus names
// are not written.
TEST_F(ParamInfo, StatesAndSwitchesInTheStream)
{
    auto info = std::make_unique<CAudioParamInfo>();
    info->elementSize = 1;
    info->converterNames.add(CString(kEnum));
    ASSERT_OK(info->parseConverterNames());
    // With the enum converter the bounds stay as typed: the table expects 0 and 3 unchanged,
    // unlike the gain record's factors.
    ASSERT_OK(info->parseMinMaxValues(CString("0"), CString("3")));
    // A semicolon separates states and a bar splits off the short name. "Off" has no bar, so it is
    // written twice, as its own short name.
    ASSERT_OK(info->parseStateNames(CString("Off;Lo-shelf|Lo-shlf")));
    // Two values meet three names. The stream gets the pairs 0/"Off" and 20/"Low", and "Extra" has
    // no value to go with.
    info->parseSwitches(CString("0,20"), CString("Off,Low,Extra"));
    ASSERT_OK(info->getDefaultValues().parseDefValues(CString("1"), *info));

    // The two kinds of pairs differ in order: a state is its name, then its short name, while a
    // switch is its value, then its name. The last row is the storage: version 1, element size 1,
    // type 0, one group, one element, value 1.
    const Bytes expected = Bytes()
                               .u32(1).u32(0).u32(0).u32(0)
                               .str("").str("").str("")
                               .i32(1).u32(0).u32(0).u32(0)
                               .str(kEnum).f64(0).f64(3)
                               .u32(2).str("Off").str("Off").str("Lo-shelf").str("Lo-shlf")
                               .u32(2).f64(0).str("Off").f64(20).str("Low")
                               .u32(1).u32(1).u32(0).u32(1).u32(1).f64(1);
    EXPECT_EQ(saved(*info), expected.data);
}

TEST_F(ParamInfo, SaveThenLoadReproducesTheRecord)
{
    auto info = gainRecord();
    // The flags are set in a mixed pattern, with storable and singleElement left off, so that a
    // load which swaps two neighbouring flags is noticed.
    info->persistent = true;
    info->global = true;
    info->registryName = "plugin.param-registry";
    info->singleGroup = true;
    ASSERT_OK(info->parseStateNames(CString("A|a;B")));
    info->parseSwitches(CString("1"), CString("Unity,Surplus"));
    const std::string bytes = saved(*info);

    CMemoryReader in = readerOf(bytes);
    CAudioParamInfo copy;
    ASSERT_OK(copy.load(in));
    // Load must consume exactly what save wrote. A byte left over would shift whatever follows the
    // record in a longer stream.
    EXPECT_EQ(in.getRemaining(), 0);
    EXPECT_TRUE(copy.persistent && copy.global && !copy.storable && copy.singleGroup && !copy.singleElement);
    EXPECT_EQ(copy.visualName, info->visualName);
    EXPECT_EQ(copy.fullName, info->fullName);
    EXPECT_EQ(copy.registryName, info->registryName);
    ASSERT_EQ(copy.converters.count(), 1);
    // Only the converter's name is in the stream, so load has to resolve it again and must arrive
    // at the same converter.
    EXPECT_EQ(copy.converters[0], converter("gain"));
    EXPECT_EQ(copy.minValues[0], info->minValues[0]);
    EXPECT_EQ(copy.maxValues[0], info->maxValues[0]);
    ASSERT_EQ(copy.stateNames.count(), 2);
    EXPECT_EQ(copy.stateShortNames[0], CString("a"));
    EXPECT_EQ(copy.stateShortNames[1], CString("B"));
    // the surplus switch name is lost
    ASSERT_EQ(copy.switchNames.count(), 1);
    EXPECT_EQ(copy.switchNames[0], CString("Unity"));
    EXPECT_EQ(copy.getDefaultValues().groupCount(), 1);
    EXPECT_EQ(copy.getDefaultValues().elementCount(0), 2);
    // the fallback defaults are rebuilt from group 0
    EXPECT_EQ(copy.getDefaultValues().defaultCount(), 2);
    // Saving the copy again covers the fields not compared above. The lost surplus name makes no
    // difference, because it was never written.
    EXPECT_EQ(saved(copy), bytes);
}

TEST_F(ParamInfo, VersionTwoIsRefusedAndCreateLeavesNull)
{
    // The bytes end shortly after the version, and the error still names the version. It is
    // therefore reported ahead of any complaint about missing data.
    const std::string bytes = Bytes().u32(2).u32(0).data;
    CMemoryReader in = readerOf(bytes);
    CAudioParamInfo* created = nullptr;
    EXPECT_ERROR(CAudioParamInfo::create(created, in), "Unsupported data set version 2.");
    EXPECT_EQ(created, nullptr);

    // An existing record handed to create is freed as well: no partial
    // description survives.
    CMemoryReader again = readerOf(bytes);
    // The record is handed over to create, which frees it on failure and sets the pointer to null.
    // The test must not delete it again.
    created = new CAudioParamInfo();
    EXPECT_ERROR(CAudioParamInfo::create(created, again), "Unsupported data set version 2.");
    EXPECT_EQ(created, nullptr);
}

TEST_F(ParamInfo, CreateAllocatesAndLoads)
{
    const std::string bytes = saved(*gainRecord());
    CMemoryReader in = readerOf(bytes);
    CAudioParamInfo* created = nullptr;
    ASSERT_OK(CAudioParamInfo::create(created, in));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->fullName, CString("audio.eq.gain"));
    // After a successful create the caller owns the record.
    delete created;
}

// Every truncation fails, and a failed load leaves the record as it was.
TEST_F(ParamInfo, DamagedStreamLeavesTheRecordUnchanged)
{
    // Source and target differ on purpose: the source has states and a switch, the target has its
    // own visual name and neither of the two. Any field taken over from a partly read stream then
    // shows in the target's bytes.
    auto source = gainRecord();
    ASSERT_OK(source->parseStateNames(CString("A;B")));
    source->parseSwitches(CString("1"), CString("Unity"));
    const std::string bytes = saved(*source);

    auto target = gainRecord();
    target->visualName = "kept";
    const std::string before = saved(*target);
    // Runs through every proper prefix, from the empty stream to one byte short of the whole, so
    // the cut falls inside each field as well as between fields.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::string cut = bytes.substr(0, n);
        CMemoryReader in = readerOf(cut);
        CError* err = target->load(in);
        ASSERT_NE(err, nullptr) << "prefix of " << n << " bytes";
        // A returned error belongs to the caller and has to be released in each round.
        CError::release(err);
        ASSERT_EQ(saved(*target), before) << "prefix of " << n << " bytes";
    }
}

// One refused stream: the label names the case in the test output, and the message is the error
// text expected from load.
struct BadStream {
    const char* label;
    Bytes bytes;
    const char* message;
};

// Counts and the element size are bounded by the bytes left; the data type
// must be known; the converter must exist here.
TEST_F(ParamInfo, DamagedHeadersAreRefused)
{
    // Builds the start of a stream up to the two single flags, with version 1, all flags 0 and
    // empty strings. What a case appends is read as the converter entries, then the state count
    // and the switch count.
    auto head = [](int32_t elementSize, uint32_t type) {
        return Bytes().u32(1).u32(0).u32(0).u32(0).str("").str("").str("").i32(elementSize).u32(type).u32(0).u32(0);
    };
    // The state count 250000 is checked at 8 bytes a state, the least that a pair of strings
    // takes: 250000 * 8 = 2000000. The string is declared before the table because a case keeps a
    // pointer to its text.
    const std::string beyond = "Record of 2000000 bytes exceeds the 0 bytes left in the stream.";
    // The size in a message is the count times the smallest entry. A component takes 20 bytes
    // (name length and two doubles), so 1000 give 20000. A switch takes 12 (a double and a name
    // length), so 0x10000000 give 3221225472, which no longer fits a signed 32-bit integer. These
    // streams end right after the count, hence "0 bytes left".
    const BadStream cases[] = {
        {"data type 3", head(1, 3).str(kGain).f64(1).f64(2), "Unsupported data type 3."},
        {"element size 0", head(0, 0), "Invalid element size 0."},
        {"negative element size", head(-4, 0), "Invalid element size -4."},
        {"string data with element size 2", head(2, 1), "Invalid element size 2."},
        {"element size beyond the bytes", head(1000, 0),
         "Record of 20000 bytes exceeds the 0 bytes left in the stream."},
        {"unknown converter", head(1, 0).str("shared::audio.paramcvt.none").f64(1).f64(2),
         "Audio parameter converter 'shared::audio.paramcvt.none' not found."},
        {"state count beyond the bytes", head(1, 0).str(kGain).f64(1).f64(2).u32(250000), beyond.c_str()},
        {"switch count beyond the bytes",
         head(1, 0).str(kGain).f64(1).f64(2).u32(0).u32(0x10000000),
         "Record of 3221225472 bytes exceeds the 0 bytes left in the stream."},
    };
    for (const BadStream& c : cases) {
        SCOPED_TRACE(c.label);
        CMemoryReader in = readerOf(c.bytes.data);
        CAudioParamInfo info;
        EXPECT_ERROR(info.load(in), c.message);
    }
}

TEST_F(ParamInfo, FindSwitchName)
{
    struct Case {
        double first;
        double value;
        bool found;
    };
    // A value matches within a small absolute distance, which lies between 0.004 and 0.006 here,
    // or within 0.5 % of the switch value. For -10 the relative test would allow 0.05, yet -10.04
    // is expected to miss, so it must not be applied to negative switch values.
    const Case cases[] = {
        {20, 20.09, true},   // 0.09 is below 0.1 (0.5 % of 20)
        {20, 20.2, false},
        {20, 19.91, true},
        {0, 0.004, true},    // only the absolute test
        {0, -0.004, true},
        {0, 0.006, false},
        {-10, -10.004, true}, // a negative switch value: only the absolute test
        {-10, -10.04, false},
    };
    CAudioParamInfo info;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.value));
        // The cast loses nothing, because the switch values in the table are whole numbers.
        info.parseSwitches(CString::fromInt64(int64_t(c.first)), CString("Name"));
        // A fresh string for each case, since a miss is expected to leave the name empty.
        CString name;
        EXPECT_EQ(info.findSwitchName(name, c.value), c.found);
        EXPECT_EQ(name, CString(c.found ? "Name" : ""));
    }
    // An empty value list must also clear the switches of the rounds before. One of them had the
    // value 0 and would still be found by the lookup below.
    info.parseSwitches(CString(""), CString("Name"));
    CString name;
    EXPECT_FALSE(info.findSwitchName(name, 0));
}

TEST_F(ParamInfo, FindSwitchValueIsExactAndCaseSensitive)
{
    CAudioParamInfo info;
    info.parseSwitches(CString("0,5"), CString("Off"));
    // Starts at a value other than the expected 0, so the comparison shows that the lookup really
    // wrote its result.
    double value = -1;
    EXPECT_TRUE(info.findSwitchValue(CString("Off"), value));
    EXPECT_EQ(value, 0);
    // Names are compared as they are, without trimming or case folding. The empty text must fail
    // too, although the second switch has an empty name: an unnamed switch can't be found by name.
    for (const char* text : {"off", " Off", "Off ", "", "Of"})
        EXPECT_FALSE(info.findSwitchValue(CString(text), value)) << text;
    // the second value got an empty name
    ASSERT_EQ(info.switchNames.count(), 2);
    EXPECT_TRUE(info.switchNames[1].isEmpty());
}

TEST_F(ParamInfo, SwitchValuesWithABadEntryGiveNone)
{
    CAudioParamInfo info;
    // One entry that isn't a number drops the whole list, names included. Keeping 1 and 3 would
    // shift the names against their values.
    info.parseSwitches(CString("1,x,3"), CString("a,b,c"));
    EXPECT_TRUE(info.switchValues.isEmpty());
    EXPECT_TRUE(info.switchNames.isEmpty());
    // An empty entry is skipped instead of spoiling the list: "1,,3" leaves the two values 1 and
    // 3.
    info.parseSwitches(CString("1,,3"), CString("a,b,c,d"));
    EXPECT_EQ(info.switchValues.count(), 2);
    EXPECT_EQ(info.switchNames.count(), 4); // surplus names stay in the list
}

TEST_F(ParamInfo, ConverterNames)
{
    struct Case {
        int32_t elementSize;
        std::vector<const char*> names;
        const char* message; // null: resolved
    };
    // There must be a name for each component, and each must lead to a converter. An empty name
    // counts as not found, as does a path that stops at the group holding the converters. With too
    // few names the error gives both counts, here 1 and 3.
    const Case cases[] = {
        {2, {kGain, "shared::audio.paramcvt.freq"}, nullptr},
        {2, {kGain, ""}, "Audio parameter converter '' not found."},
        {1, {"shared::audio.paramcvt"}, "Audio parameter converter 'shared::audio.paramcvt' not found."},
        {1, {"shared::audio.paramcvt.nothing"}, "Audio parameter converter 'shared::audio.paramcvt.nothing' not found."},
        {3, {kGain}, "Not enough converters defined 1 (should be 3)."},
    };
    for (const Case& c : cases) {
        CAudioParamInfo info;
        // Set before the names are resolved, because the number of converters is checked against
        // it.
        info.elementSize = c.elementSize;
        for (const char* name : c.names)
            info.converterNames.add(CString(name));
        if (c.message == nullptr) {
            EXPECT_OK(info.parseConverterNames());
            EXPECT_EQ(info.converters.count(), c.elementSize);
        } else {
            EXPECT_ERROR(info.parseConverterNames(), c.message);
        }
    }
}

// ---------------------------------------------------------------- state names

// An "alst" record: [u32 bank count][bank name][u32 preset count][presets],
// each preset [name][u32 entry count][entries].
Bytes presetList(const std::vector<std::string>& presetNames)
{
    // One bank without a name holds all the presets. State names come from the preset names alone,
    // so each preset gets a small dummy entry of 3 bytes that a reader has to step over to reach
    // the next name.
    Bytes b;
    b.u32(1).str("").u32(uint32_t(presetNames.size()));
    for (const std::string& name : presetNames)
        b.str(name).u32(1).str("mode-name").u32(3).raw("abc");
    return b;
}

CBuffer bufferOf(const Bytes& b)
{
    return CBuffer(b.data.data(), uint32_t(b.size()));
}

// A built-in resource directory holding "alst" blocks, registered for the
// test and forgotten afterwards.
class BuiltInLists {
public:
    // Wraps the content as a compressed block of the preset list type and puts the block's length
    // in front as a u32. Nothing is visible to the directory until registerAll is called.
    void add(const std::string& name, const Bytes& content)
    {
        const std::string block = written([&](COutputStream& out) {
            return out.writeCompressedData(bufferOf(content), CAppData::kTypePresetList);
        });
        blobs_.push_back(Bytes().u32(uint32_t(block.size())).raw(block).data);
        names_.push_back(name);
    }
    // Call this after the last add: the entries point into the strings held by the two vectors,
    // and a further add may move them.
    void registerAll()
    {
        entries_.clear();
        for (size_t i = 0; i < blobs_.size(); ++i)
            entries_.push_back({reinterpret_cast<const uint8_t*>(blobs_[i].data()), names_[i].c_str()});
        // The list carries no count, so an entry of null pointers marks its end.
        entries_.push_back({nullptr, nullptr});
        CResourceDirectory::registerDirectory(entries_.data());
    }
    // Runs before the members are destroyed, so the directory is shut down while the strings and
    // entries it was given still exist.
    ~BuiltInLists() { CResourceDirectory::shutdown(); }

private:
    std::vector<std::string> blobs_;
    std::vector<std::string> names_;
    std::vector<CResourceEntry> entries_;
};

TEST_F(ParamInfo, InlineStateNames)
{
    CAudioParamInfo info;
    // Blanks around names and short names are trimmed. Without a short name the first 7 characters
    // of the name serve, so "Very long name" gives "Very lo" and "Peaking" fits whole. A bar on
    // its own isn't a separator: it becomes the name, with an empty short name.
    ASSERT_OK(info.parseStateNames(CString(" Off ;Peaking;Lo-shelf|Lo-shlf;Hi-shelf | Hi-shlf ;|;Very long name")));
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Off", "Off"}, {"Peaking", "Peaking"}, {"Lo-shelf", "Lo-shlf"}, {"Hi-shelf", "Hi-shlf"},
        {"|", ""}, {"Very long name", "Very lo"}};
    ASSERT_EQ(info.stateNames.count(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(info.stateNames[int32_t(i)], CString(expected[i].first));
        EXPECT_EQ(info.stateShortNames[int32_t(i)], CString(expected[i].second));
    }
}

TEST_F(ParamInfo, StoredStateNamesFromTheBuiltInList)
{
    BuiltInLists lists;
    // In a stored name the part up to the colon is a group and is dropped, and a semicolon, not a
    // bar, sets off the short name. "NoGroup" has no colon and is kept whole. "G:;" gives two
    // empty names, while "a;;" is not split and serves as both.
    lists.add("AppDataLocal_modes", presetList({"ZLMT:Very Hard", "ZLFN: Tube 2 ;Tb2", "NoGroup", "G:;", "G:a;;"}));
    lists.add("AppDataLocal_none", Bytes().u32(0));
    lists.add("AppDataGlobal_modes", presetList({"X:Global"}));
    lists.registerAll();

    CAudioParamInfo info;
    // "@modes" leads to the built-in block "AppDataLocal_modes". With a slash after the "@", as
    // further down, the global block is read instead.
    ASSERT_OK(info.parseStateNames(CString("@modes")));
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Very Hard", "Very Ha"}, {"Tube 2", "Tb2"}, {"NoGroup", "NoGroup"}, {"", ""}, {"a;;", "a;;"}};
    ASSERT_EQ(info.stateNames.count(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(info.stateNames[int32_t(i)], CString(expected[i].first));
        EXPECT_EQ(info.stateShortNames[int32_t(i)], CString(expected[i].second));
    }

    CAudioParamInfo global;
    ASSERT_OK(global.parseStateNames(CString("@/modes")));
    ASSERT_EQ(global.stateNames.count(), 1);
    EXPECT_EQ(global.stateNames[0], CString("Global"));

    // a first u32 of 0: no names and no error
    CAudioParamInfo none;
    EXPECT_OK(none.parseStateNames(CString("@none")));
    EXPECT_TRUE(none.stateNames.isEmpty());

    CAudioParamInfo missing;
    // A list found nowhere is an error, unlike the list above that exists but is empty.
    EXPECT_ERROR(missing.parseStateNames(CString("@absent")), "No state names data available in '@absent'.");
}

// A stored list that cannot be read is logged and the built-in default is
// used; when that cannot be read either, the error stands.
TEST_F(ParamInfo, DamagedStoredListFallsBackToTheBuiltInDefault)
{
    BuiltInLists lists;
    lists.add("AppDataLocal_modes", presetList({"ZLMT:Clean"}));
    // The built-in default announces two presets but ends after the first name, so it can't serve
    // as a fallback for "broken".
    lists.add("AppDataLocal_broken", Bytes().u32(1).str("").u32(2).str("ZLMT:One"));
    lists.registerAll();
    CAppData::startup("Kestrelin Test", "Plug-Ins", "ParamInfo");
    // Declared after the lists and therefore destroyed first: the stores are shut down before the
    // built-in directory, even when an ASSERT leaves the test early.
    struct Stores {
        ~Stores() { CAppData::shutdown(); }
    } stores;
    // Announces three presets and ends after the first name, so the record can be fetched from the
    // store but its content can't be read to the end.
    const Bytes damaged = Bytes().u32(1).str("").u32(3).str("ZLMT:Only one");
    CAppData::local()->writeData(CString("modes"), bufferOf(damaged), nullptr, CAppData::kTypePresetList);
    CAppData::local()->writeData(CString("broken"), bufferOf(damaged), nullptr, CAppData::kTypePresetList);
    // Drops what startup and the writes may have logged, so that a text found later comes from
    // reading the damaged list.
    log.texts.clear();

    CAudioParamInfo info;
    ASSERT_OK(info.parseStateNames(CString("@modes")));
    ASSERT_EQ(info.stateNames.count(), 1);
    EXPECT_EQ(info.stateNames[0], CString("Clean"));
    EXPECT_FALSE(log.texts.empty()); // the damaged record was logged

    // a valid stored list is read from the store, not the default
    CAppData::local()->writeData(CString("modes"), bufferOf(presetList({"A:Mine"})), nullptr,
                                 CAppData::kTypePresetList);
    CAudioParamInfo mine;
    ASSERT_OK(mine.parseStateNames(CString("@modes")));
    ASSERT_EQ(mine.stateNames.count(), 1);
    EXPECT_EQ(mine.stateNames[0], CString("Mine"));

    // both damaged: the definition fails, nothing is appended
    CAudioParamInfo broken;
    CError* err = broken.parseStateNames(CString("@broken"));
    ASSERT_NE(err, nullptr);
    // Only a part of the message is compared: the one that says a size goes past the end of the
    // data.
    EXPECT_NE(errorText(err).find("exceeds"), std::string::npos) << errorText(err);
    CError::release(err);
    EXPECT_TRUE(broken.stateNames.isEmpty());
}

TEST_F(ParamInfo, StoredListsReadAsEmptyWhenSwitchedOff)
{
    // The source is set for all state lists, not for one record, so it has to be put back below or
    // later tests would read empty lists too. The checks in between are EXPECTs, which don't leave
    // the test before that happens.
    CAudioParamStateList::setSource(CAudioParamStateList::Source::kEmpty);
    CAudioParamInfo info;
    EXPECT_OK(info.parseStateNames(CString("@absent")));
    EXPECT_TRUE(info.stateNames.isEmpty());
    CAudioParamStateList::setSource(CAudioParamStateList::Source::kStores);
    // The same name fails again once the stores are back, which shows that the setting alone made
    // it read as empty.
    EXPECT_ERROR(info.parseStateNames(CString("@absent")), "No state names data available in '@absent'.");
}

} // namespace
