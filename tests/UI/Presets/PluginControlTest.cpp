// The plug-in control: the user's default preset handed to the audio side
// when listening starts and after each write of its record, the three
// preset actions as registry requests, and their effect on the master
// registry (A/B, copy, master reset).

#include "PluginControlFixture.h"

#include "support/AudioParamAccess.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zel::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(PluginControlTest, WithoutAStoredDefaultListeningSendsNothingUntilTheRecordIsWritten)
{
    CPluginControl* control = makeControl("plugin-control");
    ASSERT_NE(control, nullptr);
    const uint32_t id = control->getListenId();
    ASSERT_NE(id, CPluginControl::kNotListening);
    EXPECT_FALSE(control->hasDefaultPreset());
    EXPECT_EQ(registryRequests(), Strings{"listen-registry master-registry " + std::to_string(id)});

    clearSent();
    storeDefault(presetRecord("Mine"));
    EXPECT_TRUE(control->hasDefaultPreset());
    EXPECT_EQ(registryRequests(), Strings{request(basemsg::kSetDefaultPreset, id, "Mine")});
}

TEST_F(PluginControlTest, AStoredDefaultIsLoadedBeforeListeningAndSentAtOnce)
{
    writeDefaultRecord(presetRecord("Stored"));
    CPluginControl* control = makeControl("plugin-control");
    ASSERT_NE(control, nullptr);
    const uint32_t id = control->getListenId();
    EXPECT_EQ(registryRequests(), (Strings{"listen-registry master-registry " + std::to_string(id),
                                           request(basemsg::kSetDefaultPreset, id, "Stored")}));
    EXPECT_EQ(control->getDefaultPreset().name.toStdString(), "Stored");
}

// A record that cannot be read (or holds nothing) keeps the held preset,
// without a message, and the held one goes to the audio side again.
TEST_F(PluginControlTest, ADamagedOrEmptyRecordKeepsTheHeldDefaultAndResendsIt)
{
    writeDefaultRecord(presetRecord("Kept"));
    CPluginControl* control = makeControl("plugin-control");
    ASSERT_NE(control, nullptr);
    const uint32_t id = control->getListenId();
    CBuffer damaged = presetRecord("Kept");
    damaged.resize(damaged.size() - 1);
    CBuffer garbage("\xff\xff\xff\xff\x01", 5);
    for (const CBuffer* bytes : {&damaged, &garbage}) {
        clearSent();
        log.texts.clear();
        storeDefault(*bytes);
        EXPECT_EQ(registryRequests(), Strings{request(basemsg::kSetDefaultPreset, id, "Kept")});
        EXPECT_EQ(control->getDefaultPreset().name.toStdString(), "Kept");
        EXPECT_TRUE(log.texts.empty()) << ::testing::PrintToString(log.texts);
    }
}

// Each action is one request with the listen id; without a registry none is
// sent and every event still succeeds.
TEST_F(PluginControlTest, EachEventSendsOneRequestOnlyWhileListening)
{
    writeDefaultRecord(presetRecord("Stored"));
    CPluginControl* listening = makeControl("plugin-control");
    CPluginControl* idle = makeControl("idle", {{"param-registry", ""}});
    ASSERT_NE(listening, nullptr);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->getListenId(), CPluginControl::kNotListening);
    const uint32_t id = listening->getListenId();
    const struct {
        const char* event;
        std::string sent;
    } cases[] = {
        {CPluginControl::kAbEvent, request(basemsg::kExchangeShadowPreset, id)},
        {CPluginControl::kCopyEvent, request(basemsg::kUpdateShadowPreset, id)},
        {CPluginControl::kResetEvent, request(basemsg::kActivateDefaultPreset, id)},
        {CPluginControl::kDefaultPresetUpdateEvent, request(basemsg::kSetDefaultPreset, id, "Stored")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        clearSent();
        EXPECT_OK(idle->runEvent(CString(c.event)));
        EXPECT_EQ(registryRequests(), Strings{});
        EXPECT_OK(listening->runEvent(CString(c.event)));
        EXPECT_EQ(registryRequests(), Strings{c.sent});
    }
}

// The actions reach the master registry: copy A, change to B, A/B back and
// forth, then the master reset as one undo entry.
TEST_F(PluginControlTest, CopyABAndResetActOnTheMasterRegistry)
{
    CPluginControl* control = makeControl("plugin-control");
    ASSERT_NE(control, nullptr);
    CAudioParam* gain = audioParam(kLevel);
    const auto gains = [&] {
        return std::vector<double>{audioValue(gain, 0, 0), audioValue(gain, 0, 1), audioValue(gain, 0, 2)};
    };
    // Stored as linear gains (-3 .. 9 dB).
    const std::vector<double> a = {1.5, 1.6, 1.7};
    const std::vector<double> b = {2.0, 2.5, 0.8};
    setAudioValues(gain, 0, a);
    ASSERT_OK(control->runEvent(CString(CPluginControl::kCopyEvent)));
    setAudioValues(gain, 0, b);
    ASSERT_OK(control->runEvent(CString(CPluginControl::kAbEvent)));
    EXPECT_EQ(gains(), a);
    ASSERT_OK(control->runEvent(CString(CPluginControl::kAbEvent)));
    EXPECT_EQ(gains(), b);

    const size_t entries = undoHistory(*base).size();
    ASSERT_OK(control->runEvent(CString(CPluginControl::kResetEvent)));
    const std::vector<double> defaults = gains();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(defaults[size_t(i)], std::pow(10.0, (i + 1) / 20.0), 1e-9) << i;
    const Strings history = undoHistory(*base);
    ASSERT_EQ(history.size(), entries + 1);
    EXPECT_EQ(history[history.size() - 2], "Master reset");
}

// Two editors of one instance: a default written through either reaches
// both; uninit stops listening once and detaches the record listener.
TEST_F(PluginControlTest, ADefaultWrittenAnywhereReachesEveryEditorUntilUninit)
{
    ASSERT_NE(addAudioClient(kGroupNames, "second-client"), nullptr);
    CPluginControl* first = makeControl("plugin-control");
    CPluginControl* second = makeControl("second-control", {}, "ui.second-client");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const uint32_t firstId = first->getListenId();
    const uint32_t secondId = second->getListenId();
    ASSERT_NE(firstId, secondId);

    clearSent();
    storeDefault(presetRecord("Shared"));
    Strings sent = registryRequests();
    std::sort(sent.begin(), sent.end());
    Strings expected = {request(basemsg::kSetDefaultPreset, firstId, "Shared"),
                        request(basemsg::kSetDefaultPreset, secondId, "Shared")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);

    clearSent();
    second->uninit();
    EXPECT_EQ(registryRequests(), Strings{request(basemsg::kUnlistenRegistry, secondId)});
    EXPECT_EQ(second->getListenId(), CPluginControl::kNotListening);
    clearSent();
    storeDefault(presetRecord("Later"));
    EXPECT_EQ(registryRequests(), Strings{request(basemsg::kSetDefaultPreset, firstId, "Later")});
    EXPECT_OK(second->runEvent(CString(CPluginControl::kAbEvent)));
    EXPECT_EQ(registryRequests(), Strings{request(basemsg::kSetDefaultPreset, firstId, "Later")});
}

} // namespace
} // namespace zel::test
