// The minimum/maximum pair: its attributes, and the range its child UI
// parameters give it over the editor fixture's bridges ("pair" and "wide":
// real values 0..100, display = plain).

#include "UI/Params/CMinMax.h"
#include "support/EditorParamFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// "test:min-max-log": records the events of the pair "ui.mm", with the
// range at each update.
class CMinMaxLog : public CObject {
public:
    std::vector<std::string> events;

    CError* onReady()
    {
        events.push_back("ready");
        return nullptr;
    }
    CError* onUpdate()
    {
        // Also while the pair is being created.
        auto* sender = dynamic_cast<CMinMax*>(findObject(CString("ui.mm")));
        char text[64];
        std::snprintf(text, sizeof text, "update %g..%g", sender->getMin(), sender->getMax());
        events.push_back(text);
        return nullptr;
    }
    static CObject* create() { return new CMinMaxLog(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CMinMaxLog, "on-ready", onReady);
        ZEL_BIND_EVENT(info, CMinMaxLog, "on-update", onUpdate);
    }
};

const CCreatorRecord kMinMaxClasses[] = {
    {CMinMax::kTag, &CMinMax::create, &CMinMax::bindClass},
    {"test:min-max-log", &CMinMaxLog::create, &CMinMaxLog::bindClass},
};

class MinMax : public EditorParamTest {
protected:
    void SetUp() override
    {
        EditorParamTest::SetUp();
        registerMissingClasses(kMinMaxClasses);
        CObject* made = nullptr;
        ASSERT_OK(create(ui, "test:min-max-log", "events", {}, &made));
        events = dynamic_cast<CMinMaxLog*>(made);
        // Listened by path before the pair exists, so "min-max-ready" is heard.
        events->listenObject(CString("ui.mm"), CString(CMinMax::kReadyEvent), CString("on-ready"));
        events->listenObject(CString("ui.mm"), CString(CMinMax::kUpdateEvent), CString("on-update"));
    }

    // The pair "ui.mm" and, under it, UI parameters (name, bridge).
    CMinMax* makePair(const Attrs& attrs, const std::vector<std::pair<const char*, const char*>>& params = {})
    {
        CObject* made = nullptr;
        EXPECT_OK(create(ui, CMinMax::kTag, "mm", attrs, &made));
        for (const auto& [name, bridge] : params)
            addUIParam(made, name, {{"bridge", bridge}, {"group-selector", "0"}});
        return dynamic_cast<CMinMax*>(made);
    }
    void setAudio(const char* param, const std::vector<double>& values)
    {
        setAudioValues(audioParam(param), 0, values);
        drain();
    }

    CMinMaxLog* events = nullptr;
};

TEST_F(MinMax, AttributesRaiseAnUpdateWhenTheyChange)
{
    // As the product data declares one: the ready event, and one update
    // for "scale-power" (0 -> 1) while the attributes apply.
    CMinMax* pair = makePair({{"min", "0.0"}, {"max", "0.0"}, {"scale-power", "1.0"}, {"is-log", "true"}});
    EXPECT_EQ(events->events, (std::vector<std::string>{"update 0..0", "ready"}));
    EXPECT_TRUE(pair->isLog());
    EXPECT_EQ(pair->getScalePower(), 1.0);

    struct Step {
        const char* attr;
        const char* text;
        bool raises;
        double min, max;
    } steps[] = {
        {"min", "0.0", false, 0, 0},
        {"min", "0.5", true, 0.5, 0},
        {"min", "0.5", false, 0.5, 0},
        {"min", "0.50000000000000001", false, 0.5, 0}, // within the relative tolerance
        {"max", "3", true, 0.5, 3},
        {"max", "abc", true, 0.5, 0}, // no number: 0.0
        {"scale-power", "2", true, 0.5, 0},
        {"scale-power", "2", false, 0.5, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.attr) + " " + s.text);
        const size_t before = events->events.size();
        ASSERT_OK(pair->setAttribute(CString(s.attr), CString(s.text)));
        EXPECT_EQ(events->events.size() - before, s.raises ? 1u : 0u);
        EXPECT_EQ(pair->getMin(), s.min);
        EXPECT_EQ(pair->getMax(), s.max);
    }
}

TEST_F(MinMax, MinAndMaxParametersGiveTheRangeWhenBothAreActive)
{
    ASSERT_OK(create(ui, "ui:param-bridge", "dead-bridge",
                     {{"interface-client", "ui.interface-client"}, {"param", "plugin.nowhere"}}));
    setAudio(kPair, {20, 2});
    setAudio(kWide, {70, 2, 3, 4, 5});

    // One of them never active: the range stays 0..0, attributes aside.
    CMinMax* pair = makePair({{"min", "1"}, {"max", "2"}},
                             {{"ui-param-min", "ui.pair-bridge"}, {"ui-param-max", "ui.dead-bridge"}});
    EXPECT_EQ(pair->getMin(), 0.0);
    EXPECT_EQ(pair->getMax(), 0.0);
    CObject::destroy(pair);

    events->events.clear();
    pair = makePair({}, {{"ui-param-min", "ui.pair-bridge"}, {"ui-param-max", "ui.wide-bridge"}});
    EXPECT_EQ(pair->getMin(), 20.0);
    EXPECT_EQ(pair->getMax(), 70.0);
    EXPECT_EQ(events->events.back(), "update 20..70");

    // The parameters move the range.
    setAudio(kWide, {90, 2, 3, 4, 5});
    EXPECT_EQ(events->events.back(), "update 20..90");
    // Another child takes no part.
    addUIParam(pair, "ui-param-other", {{"bridge", "ui.pair-bridge"}, {"group-selector", "0"}});
    EXPECT_EQ(pair->getMin(), 20.0);
}

TEST_F(MinMax, ARangeParameterGivesItsWholeDisplayRange)
{
    setAudio(kWide, {70, 2, 3, 4, 5});
    // With the min and max parameters present and active as well.
    CMinMax* pair = makePair({},
                             {{"ui-param-min", "ui.wide-bridge"},
                              {"ui-param-max", "ui.wide-bridge"},
                              {"ui-param-param-min-max", "ui.gain-bridge"}});
    CParamBridge* gain = bridge("gain-bridge");
    const double low = gain->normToDisplay(0, 0.0);
    const double high = gain->normToDisplay(0, 1.0);
    ASSERT_LT(low, high);
    EXPECT_EQ(pair->getMin(), low);
    EXPECT_EQ(pair->getMax(), high);

    // Moving the parameter raises nothing new.
    const size_t before = events->events.size();
    setAudio(kGain, {1.5, 2, 3});
    setAudio(kWide, {10, 2, 3, 4, 5});
    EXPECT_EQ(events->events.size(), before);
    EXPECT_EQ(pair->getMin(), low);
    EXPECT_EQ(pair->getMax(), high);
}

} // namespace
