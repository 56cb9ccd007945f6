// Host-exposed parameters of the product instance and the controller table.

#include "Audio/Params/CAudioCCTable.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Core/CAppData.h"

#include "WrapperFixture.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cstring>

using namespace zel;
using namespace zel::test;

namespace {

// Checks the two ways into a parameter of a running instance, the value a host sets and the change
// another part of the program writes, and what the opposite side then sees. Host values go in
// through the exposed parameters. Writes that bypass them go through setGroup, and ChangeRecorder
// keeps the notices a parameter sends. The reports that reach the host pile up in the wrapper's
// hostParams, so a test clears that list before the step it judges. The controller tests store a
// binary record first and make the instance afterwards, then look at the table it built.
constexpr uint32_t kLo = 2;
// Host ids are positions in the exposed list. Ids 2, 3 and 4 are elements 0, 1 and 2 of group 0 of
// one gain parameter, which is why a single write can concern several ids.
constexpr uint32_t kMid = 3;
constexpr uint32_t kHi = 4;

// The change records a parameter announces.
class ChangeRecorder : public CUpdateListener {
public:
    struct Record {
        int32_t group, first, count;
        std::vector<double> values;
        const void* source;
    };
    ChangeRecorder(CAudioParamCollector* collector, CAudioParam* param)
    {
        CUpdateNotifier::addListener(this, collector, CAudioParamChangeNotice::keyOf(param));
    }
    // A recorder is a local of its test, so it gives up its subscription here, before the notifier
    // could call a destroyed object.
    ~ChangeRecorder() override { CUpdateNotifier::addListener(this, nullptr, 0); }
    void update(const CUpdateRecord* record) override
    {
        // The unchecked cast holds because the constructor subscribes under a key made by
        // CAudioParamChangeNotice.
        const auto& c = static_cast<const CAudioParamChangeNotice*>(record)->change;
        // A change may carry no values; n is then 0 and the record's list stays empty. Otherwise
        // two elements of size 1 give 2 doubles, copied because the sender's array need not
        // outlive the call.
        const size_t n = c.values != nullptr ? size_t(c.elementCount * c.layout.elementSize) : 0;
        records.push_back({c.group, c.firstElement, c.elementCount, std::vector<double>(c.values, c.values + n),
                           c.originator});
    }
    std::vector<Record> records;
};

// Writes straight to the parameter, so with the default null source no exposed parameter counts as
// the originator. One value is taken as one element, which fits only parameters of element size 1.
// With setCount the group also takes the new length: one value at element 0 leaves a group of one.
void setGroup(CAudioParam* param, int32_t group, int32_t first, std::vector<double> values, bool setCount,
              const void* source = nullptr)
{
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = int32_t(values.size());
    change.setCount = setCount;
    change.layout = param->getDefinition()->getLayout();
    change.values = values.data();
    change.originator = source;
    param->setValues(change, nullptr, {});
}

// The host ids reported, in id order (listeners hear of a change in no
// particular order).
std::vector<uint32_t> reportedIds(const CTestWrapper& w)
{
    std::vector<uint32_t> ids;
    for (const auto& [id, value] : w.hostParams)
        ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Returns the first report for the id, so the list must have been cleared before the change in
// question. The -1 for an id without a report lies outside the normalized range 0 to 1 and cannot
// match a real value.
double reportedValue(const CTestWrapper& w, uint32_t id)
{
    for (const auto& [index, value] : w.hostParams)
        if (index == id)
            return value;
    return -1.0;
}

TEST_F(WrapperTest, HostParamsFollowTheProductList)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    const char* names[] = {"Bypass", "Oversmp", "Lo", "Mid", "Hi", "OutGain"};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        CAudioExtParam* p = w->getExtParam(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getExtName(), CString(names[i]));
        EXPECT_EQ(p->getHostId(), i);
        EXPECT_NE(p->getParam()->getDefinition(), nullptr);
    }
    EXPECT_EQ(w->getExtParam(6), nullptr);
    EXPECT_EQ(w->getExtParam(kLo)->getParam(), w->getExtParam(kHi)->getParam());
    EXPECT_EQ(w->getExtParam(kHi)->getElement(), 2);
}

TEST_F(WrapperTest, ExtNameOfOneToSevenCharacters)
{
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    CObject* plugin = w->getRoot()->findObject(CString("plugin"));
    // Collector and parameter are the same valid ones in each call, so the outcome depends on the
    // name alone.
    auto make = [&](const char* name) {
        CAttrMap attrs;
        attrs.get("param-collector").setText("plugin.param-collector");
        attrs.get("param-name").setText("plugin.modMain.modZDR33.outgain");
        attrs.get("ext-name").setText(name);
        CObject* made = nullptr;
        return plugin->createChild(&made, CString("audio:ext-param"), CString("probe"), false, &attrs, nullptr);
    };
    EXPECT_OK(make("Seven77"));
    EXPECT_ERROR(make("Eight888"), "Externalized parameter name 'Eight888' is too long");
    // An empty name is refused with the same message as one of eight characters.
    EXPECT_ERROR(make(""), "Externalized parameter name '' is too long");
}

TEST_F(WrapperTest, HostValueIsClampedToTheConverterRange)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    CAudioExtParam* lo = w->getExtParam(kLo);
    const CAudioParamInfo& info = *lo->getParam()->getDefinition();
    lo->setNormalizedValue(1.7);
    EXPECT_EQ(lo->getNormalizedValue(), 1.0);
    // The stored value is checked as well as the normalized one: clamping only on reading would
    // pass the line above and still leave an out-of-range gain in the parameter.
    EXPECT_EQ(lo->getParam()->currentValues().element(0, 0)[0], CAudioParamConverter::maxOf(info, 0));
    lo->setNormalizedValue(-0.5);
    EXPECT_EQ(lo->getNormalizedValue(), 0.0);
    EXPECT_EQ(lo->getParam()->currentValues().element(0, 0)[0], CAudioParamConverter::minOf(info, 0));
}

TEST_F(WrapperTest, BandGainsMapLinearlyInDecibels)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    CAudioExtParam* mid = w->getExtParam(kMid);
    EXPECT_EQ(mid->getUnits(), CString("dB"));
    // The two points fix the line: 6 dB over half the range is 12 dB per unit, which puts the ends
    // at about -3 and 9 dB.
    EXPECT_EQ(mid->getValueText(0.25), CString("0.0"));
    EXPECT_EQ(mid->getValueText(0.75), CString("6.0"));
    EXPECT_DOUBLE_EQ(mid->parseValueText(CString("6")), 0.75);
    // Text that is no number yields the default position, not 0, which would be the lowest gain.
    EXPECT_DOUBLE_EQ(mid->parseValueText(CString("loud")), mid->getDefaultNormalizedValue());
}

TEST_F(WrapperTest, ElementPastTheGroupEndIsWrittenWithTheDefaultsBeforeIt)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    CAudioParam* gain = w->getExtParam(kHi)->getParam();
    // Cuts group 0 to one element, so that Hi's element 2 lies past its end.
    setGroup(gain, 0, 0, {3.0}, true);
    ASSERT_EQ(gain->currentValues().elementCount(0), 1);
    // Subscribed only after the cut, so the single record expected below is the one from Hi's
    // write.
    ChangeRecorder recorder(w->getParamCollector(), gain);
    w->getExtParam(kHi)->setNormalizedValue(0.75);
    ASSERT_EQ(recorder.records.size(), 1u);
    const ChangeRecorder::Record& r = recorder.records[0];
    EXPECT_EQ(r.group, 0);
    // The write starts at the first missing element, 1, and runs to Hi's element 2. Element 0
    // keeps its 3.0 and is not announced.
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.count, 2);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0], gain->currentValues().element(-1, 1)[0]); // element 1's default
    EXPECT_EQ(r.values[1], gain->currentValues().element(0, 2)[0]);
    EXPECT_EQ(gain->currentValues().elementCount(0), 3);
}

TEST_F(WrapperTest, ChangesReachTheHostUnlessTheyAreTheParamsOwn)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    CAudioExtParam* lo = w->getExtParam(kLo);
    CAudioParam* gain = lo->getParam();
    w->hostParams.clear();
    // A value that came from the host must not be reported back to it.
    lo->setNormalizedValue(0.6);
    EXPECT_TRUE(w->hostParams.empty());

    setGroup(gain, 0, 0, {1.0, 2.0}, false); // elements 0 and 1: Lo and Mid, not Hi
    // The ids are compared with duplicates kept, so this also proves one report for each.
    EXPECT_EQ(reportedIds(*w), (std::vector<uint32_t>{kLo, kMid}));
    EXPECT_DOUBLE_EQ(reportedValue(*w, kLo), lo->getNormalizedValue());
    EXPECT_DOUBLE_EQ(reportedValue(*w, kMid), w->getExtParam(kMid)->getNormalizedValue());

    w->hostParams.clear();
    // The exposed gains stand for group 0, so the same element in group 1 is no news to the host.
    setGroup(gain, 1, 0, {1.0}, false); // another group
    EXPECT_TRUE(w->hostParams.empty());

    w->hostParams.clear();
    CAudioParamChange everything;
    everything.group = CAudioParamChange::kEveryGroup;
    everything.layout = gain->getDefinition()->getLayout();
    // Lo is named as originator and is still expected among the reports: a change of every group
    // is not exempted as the parameter's own.
    everything.originator = lo;
    gain->setValues(everything, nullptr, {});
    EXPECT_EQ(reportedIds(*w), (std::vector<uint32_t>{kLo, kMid, kHi}));
}

TEST_F(WrapperTest, ParamChangeEventsReachOnlyListedParams)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    const double before = w->getExtParam(5)->getNormalizedValue();
    w->onParamChangeEvent({0, CAudioWrapper::kEventParamChange, 5, 0.25});
    EXPECT_EQ(w->getExtParam(5)->getNormalizedValue(), 0.25);
    w->onParamChangeEvent({0, CAudioWrapper::kEventParamChange, 6, 0.75});
    // Index 6 is one past the list, and -1 wraps to 4294967295, which a signed comparison would
    // let through as below 6. The value 0.75 differs from the 0.25 just set, so a write that
    // landed on the last parameter would show.
    w->onParamChangeEvent({0, CAudioWrapper::kEventParamChange, uint32_t(-1), 0.75});
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_NE(w->getExtParam(i)->getNormalizedValue(), 0.75);
    (void)before;
}

// --- controller table

class ControllerTable : public WrapperTest {
protected:
    // The record is stored outside the instance and would outlast the test, so an empty one
    // replaces it before the next test builds its table.
    void TearDown() override
    {
        writeRecord({});
        WrapperTest::TearDown();
    }
    // Stores the bytes unchecked, which lets a test leave a record that is cut short.
    static void writeRecord(const std::vector<uint8_t>& bytes)
    {
        CBuffer content;
        content.append(bytes.data(), uint32_t(bytes.size()));
        CAppData::local()->writeData(CString("ccmap"), content, nullptr, CAppData::kTypeData);
    }
    // Low byte first: 300 becomes 2C 01 00 00.
    static void u32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    // Number, path length, then the path without a terminator; "plugin.audio-env" takes 4 + 4 + 16
    // bytes. The entry count that opens a record is the caller's to write.
    static void entry(std::vector<uint8_t>& out, uint32_t controller, const std::string& path)
    {
        u32(out, controller);
        u32(out, uint32_t(path.size()));
        out.insert(out.end(), path.begin(), path.end());
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    static int linesWith(const LogCapture& log, const std::string& text)
    {
        int n = 0;
        for (const std::string& line : log.texts)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(ControllerTable, WithoutRecordEveryEntryIsEmpty)
{
    // The capture has to exist before the instance, since the table is read while the instance is
    // made.
    LogCapture log;
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    for (int32_t c = 0; c < CAudioCCTable::kControllerCount; ++c)
        EXPECT_EQ(w->getCCTable()->getParam(c), nullptr) << c;
    EXPECT_EQ(linesWith(log, "cctable"), 0);
}

TEST_F(ControllerTable, EntriesHoldParametersOnly)
{
    std::vector<uint8_t> record;
    u32(record, 3);
    entry(record, 7, "plugin.modMain.bypass-enable");
    // This path names an object that is no parameter, so slot 11 stays empty.
    entry(record, 11, "plugin.audio-env");
    entry(record, 300, "plugin.modMain.oversampling");
    writeRecord(record);
    LogCapture log;
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    CAudioCCTable* table = w->getCCTable();
    EXPECT_EQ(table->getParam(7),
              w->getParamCollector()->getSharedParam(CString("plugin.modMain.bypass-enable")));
    EXPECT_EQ(table->getParam(11), nullptr);
    // 300 & 127 is 44, the slot the entry would land in if its number were masked instead of
    // refused.
    EXPECT_EQ(table->getParam(300 & 127), nullptr);
    EXPECT_EQ(table->getParam(300), nullptr);
    EXPECT_EQ(linesWith(log, "controller 300"), 1);
}

TEST_F(ControllerTable, RecordCutShortKeepsWhatWasRead)
{
    std::vector<uint8_t> record;
    u32(record, 3);
    entry(record, 5, "plugin.modMain.bypass-enable");
    // The record promises three entries but ends before the length of the second. Entry 5,
    // complete by then, must survive.
    u32(record, 6); // the second entry ends after its number
    writeRecord(record);
    LogCapture log;
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->getCCTable()->getParam(5), nullptr);
    EXPECT_EQ(w->getCCTable()->getParam(6), nullptr);
    EXPECT_GE(linesWith(log, "plugin.cctable"), 1);
}

} // namespace
