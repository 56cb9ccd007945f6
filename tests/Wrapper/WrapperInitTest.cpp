// Building an instance from the product data: the identity checks with their
// messages, the values read on the way, the host oversampling mode and the
// editor size.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Core/CAppData.h"

#include "WrapperFixture.h"
#include "support/LogCapture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

using namespace zel;
using namespace zel::test;

namespace {

// Takes the first element of the first value group. A parameter without groups yields NAN, which
// compares unequal to every number, so an EXPECT_EQ on the result fails instead of reading past an
// empty list.
double paramValue(CAudioParam* param)
{
    return param->currentValues().groupCount() > 0 ? param->currentValues().element(0, 0)[0] : NAN;
}

CAudioParam* instanceParam(CAudioWrapper& w, const char* name)
{
    return w.getParamCollector()->getSharedParam(CString(name));
}

TEST_F(WrapperTest, ProductInstanceInitialisesAndLogsItsTime)
{
    // The capture has to exist before `init` runs, because the timing line looked for below is
    // logged during that call.
    LogCapture log;
    CTestWrapper& w = newWrapper();
    ASSERT_OK(w.init());
    EXPECT_EQ(w.getProductName(), CString("ZDR-330"));
    EXPECT_EQ(w.getVendorName(), CString("Kestrelin"));
    EXPECT_EQ(w.getIntChannelCount(), 8u);
    EXPECT_EQ(w.getGroupCount(), 8u);
    EXPECT_EQ(w.getExtParamCount(), 6u);
    EXPECT_DOUBLE_EQ(w.getTailSeconds(), 0.4);
    EXPECT_EQ(w.getInputChannelCount(), 1u);
    EXPECT_EQ(w.getOutputChannelCount(), 1u);
    EXPECT_EQ(w.getSideChainChannelCount(), 0u);
    int lines = 0;
    // `regex_match` must cover the whole logged text, so a line with anything around the message
    // does not count. Both times need exactly four decimals, as in "0.0123 s @ 1.5000 s", and only
    // a final newline is optional.
    const std::regex pattern("CAudioWrapper init time: [0-9]+\\.[0-9]{4} s @ [0-9]+\\.[0-9]{4} s\n?");
    for (const std::string& text : log.texts)
        lines += std::regex_match(text, pattern) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// In a child process whose application has been shut down again.
TEST_F(WrapperTest, InitWithoutApplicationFails)
{
    // The threadsafe style starts the test program anew for the child, so the suite set-up runs
    // there too and `staticExit` leaves the parent's application alone for the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child turns the comparison into its exit code and also prints the message, so both the
    // code and the text on stderr must fit. `_Exit` ends the child without running static
    // destructors after the application has gone.
    EXPECT_EXIT(
        {
            CApplication::staticExit();
            CTestWrapper w;
            const std::string message = takeMessage(w.init());
            std::fprintf(stderr, "%s\n", message.c_str());
            std::_Exit(message == "No application object created." ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "No application object created.");
}

struct InitFailure {
    const char* attr;
    const char* value;
    const char* message;
};

TEST_F(WrapperTest, InitRefusesBadIdentityWithItsMessage)
{
    // The count rows sit just outside the accepted ranges: 0 and 17 around 1 to 16 channels, 0 and
    // 9 around 1 to 8 groups. A code needs four characters, so three and five are both refused. A
    // version fails with one part, with four parts or with a part that is no number.
    const InitFailure cases[] = {
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "", "Vendor name is empty."},
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "17", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-code", "abc", "Invalid plug-in code in string 'abc'."},
        {"plugin-code", "abcde", "Invalid plug-in code in string 'abcde'."},
        {"app-version", "1", "Invalid version specification in string '1'."},
        {"app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
        {"app-version", "1.x", "Invalid version specification in string '1.x'."},
    };
    for (const InitFailure& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        CObject* project = projectObject();
        // The fixture restores attributes only in `TearDown`, so each case must put its own value
        // back. Otherwise an emptied name would still be there for the next row, which could then
        // fail with the wrong message.
        const std::string saved = project->getAttrString(CString(c.attr)).toStdString();
        setProjectAttr(c.attr, c.value);
        EXPECT_ERROR(newWrapper().init(), c.message);
        setProjectAttr(c.attr, saved);
    }
}

TEST_F(WrapperTest, InitReadsCountsCodeVersionAndTail)
{
    // 16 and 8 are the largest accepted counts, the counterpart of the refused 17 and 9 above.
    setProjectAttr("plugin-intchannel-count", "16");
    setProjectAttr("plugin-group-count", "8");
    setProjectAttr("plugin-code", "abcd");
    CTestWrapper* w = makeInstance(false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getIntChannelCount(), 16u);
    EXPECT_EQ(w->getGroupCount(), 8u);
    // The first character lands in the highest byte: 'a' is 0x61 and 'd' is 0x64, giving
    // 0x61626364.
    EXPECT_EQ(w->getPluginCode(), 0x61626364u);

    struct Version {
        const char* text;
        int32_t major, minor, revision;
    };
    // A missing revision reads as 0. An empty part between dots is passed over rather than read as
    // zero, so "1..4" becomes 1.4.0 and not 1.0.4.
    for (const Version& v : {Version{"1.4", 1, 4, 0}, Version{"1.4.2", 1, 4, 2}, Version{"1..4", 1, 4, 0}}) {
        SCOPED_TRACE(v.text);
        setProjectAttr("app-version", v.text);
        CTestWrapper& x = newWrapper();
        ASSERT_OK(x.init());
        EXPECT_EQ(x.getVersion().major, v.major);
        EXPECT_EQ(x.getVersion().minor, v.minor);
        EXPECT_EQ(x.getVersion().revision, v.revision);
    }

    struct Tail {
        const char* text;
        double seconds;
    };
    // An empty text means no tail, while a text that is no number falls back to 0.4. That 0.4
    // cannot be left over from the row before, which read 0.0 into another wrapper.
    for (const Tail& t : {Tail{"0.4", 0.4}, Tail{"", 0.0}, Tail{"long", 0.4}, Tail{"1.5", 1.5}}) {
        SCOPED_TRACE(t.text);
        setProjectAttr("plugin-tail", t.text);
        CTestWrapper& x = newWrapper();
        ASSERT_OK(x.init());
        EXPECT_DOUBLE_EQ(x.getTailSeconds(), t.seconds);
    }
}

TEST_F(WrapperTest, RealTimeOversamplingModeIsTheSettingMinusOne)
{
    // An empty setting counts as 0 and so gives -1. Only the first entry spells out the pair type;
    // the list's element type is deduced from it, and the other entries convert to it.
    for (const auto& [setting, mode] : {std::pair<const char*, double>{"1", 0.0}, {"", -1.0}, {"3", 2.0}}) {
        SCOPED_TRACE(setting);
        setProjectAttr("auto-oversampling-rtmode", setting);
        CTestWrapper& w = newWrapper();
        ASSERT_OK(w.init());
        EXPECT_EQ(paramValue(instanceParam(w, "plugin.modMain.host-oversampling-mode")), mode);
    }
}

TEST_F(WrapperTest, OfflineOversamplingModeFollowsLevelAndRate)
{
    struct Case {
        const char* level;
        const char* force;
        double rate;
        double mode;
    };
    // At level 1 the mode drops by one for each doubling of the rate: 2 at 48000, 1 at 96000, 0 at
    // 192000. With the force flag set, level 1 at 48000 gives -2 instead of 2.
    const Case cases[] = {
        {"1", "0", 48000.0, 2.0}, {"1", "0", 96000.0, 1.0},  {"1", "0", 192000.0, 0.0},
        {"3", "0", 44100.0, 3.0}, {"1", "1", 48000.0, -2.0}, {"x", "0", 144000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.force + " " + std::to_string(c.rate));
        // Both settings are stored before the instance is built, so they are in place whichever
        // later step reads them.
        CAppData::writeString(CAppData::group(), CString("oversampling-level"), CString(c.level), nullptr);
        CAppData::writeString(CAppData::local(), CString("force-auto-oversampling"), CString(c.force), nullptr);
        CTestWrapper* w = makeInstance();
        ASSERT_NE(w, nullptr);
        // The rate is set before offline mode is switched on, so the mode checked below belongs to
        // this case's rate.
        w->setSampleRate(c.rate);
        w->setOfflineMode(true);
        EXPECT_EQ(paramValue(instanceParam(*w, "plugin.modMain.host-oversampling-mode")), c.mode);
        EXPECT_EQ(paramValue(instanceParam(*w, "plugin.modMain.host-offline")), 1.0);
    }
    // `TearDown` restores project attributes but not application data, so the values other tests
    // should find are written back here.
    CAppData::writeString(CAppData::group(), CString("oversampling-level"), CString("1"), nullptr);
    CAppData::writeString(CAppData::local(), CString("force-auto-oversampling"), CString("0"), nullptr);
}

// Counts the changes a parameter announces.
class ChangeCounter : public CUpdateListener {
public:
    void update(const CUpdateRecord*) override { ++count; }
    int count = 0;
};

TEST_F(WrapperTest, UnchangedOversamplingModeLeavesTheParameterAlone)
{
    CTestWrapper* w = makeInstance();
    ASSERT_NE(w, nullptr);
    CAudioParam* mode = instanceParam(*w, "plugin.modMain.host-oversampling-mode");
    ChangeCounter counter;
    // The listener is tied to this one parameter of the collector, so changes to other parameters
    // do not raise the count.
    CUpdateNotifier::addListener(&counter, w->getParamCollector(), intptr_t(mode));
    // The started instance already holds its real-time mode, so working it out again must announce
    // nothing.
    w->updateOversamplingMode(false);
    EXPECT_EQ(counter.count, 0);
    w->setSampleRate(48000.0);
    // Going offline at 48000 changes the value once. Repeating the call arrives at the same mode,
    // so the count has to stay at 1.
    w->updateOversamplingMode(true);
    EXPECT_EQ(counter.count, 1);
    w->updateOversamplingMode(true);
    EXPECT_EQ(counter.count, 1);
    // The counter ends with this function while the wrapper lives on until `TearDown`, so a
    // registration left in place would point at a dead object.
    CUpdateNotifier::addListener(&counter, nullptr, 0);
}

} // namespace
