#pragma once
// The level meters of "LevelMeters.xml" over the visualisation exchange of
// the editor parameter fixture: a meter class that records what its
// listeners tell it, and records fed to the listeners directly.

#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Core/CLoadTime.h"
#include "UI/CListItemText.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CLevelMeterListener.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Viz/VizExchangeFixture.h"
#include "UI/Windows/WindowFixture.h"

#include <string>
#include <vector>

namespace zel::test {

// A meter base that records its listeners' notifications as lines
// ("channels 1", "bands -1", "raw 0 level=0.5 peak=0.7").
class CRecordingMeter : public CLevelMeterBase {
public:
    static constexpr char kTag[] = "test:level-meter";
    static CObject* create() { return new CRecordingMeter(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        bindMeterEntries(info);
    }
    void onChannelLevelsChanged(int32_t, int32_t channel, double) override
    {
        calls.push_back("channels " + std::to_string(channel));
    }
    void onBandLevelsChanged(int32_t, int32_t band, double) override
    {
        calls.push_back("bands " + std::to_string(band));
    }
    void onRawLevels(int32_t, int32_t channel, double, double level, double peak) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "raw %d level=%g peak=%g", channel, level, peak);
        calls.push_back(line);
    }
    std::vector<std::string> calls;
};

inline const CCreatorRecord kLevelMeterClasses[] = {
    {CLevelMeterListener::kTag, &CLevelMeterListener::create, &CLevelMeterListener::bindClass},
    {CRecordingMeter::kTag, &CRecordingMeter::create, &CRecordingMeter::bindClass},
    {CParamGroupSelector::kTag, &CParamGroupSelector::create, &CParamGroupSelector::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
};

class LevelMeterTest : public VizExchange {
protected:
    void SetUp() override
    {
        registerMissingClasses(kWindowClasses);
        registerMissingClasses(kLevelMeterClasses);
        startupListItemTexts();
        loaded = loadTime();
        VizExchange::SetUp();
        exchange = makeExchange();
        ASSERT_NE(exchange, nullptr);
        loadEditorTree("LevelMeters.xml");
        drain();
        stereo = meter("stereo");
        ASSERT_NE(stereo, nullptr);
        listener = listenerOf(stereo);
        ASSERT_NE(listener, nullptr);
        stereo->calls.clear();
    }
    void TearDown() override
    {
        VizExchange::TearDown();
        shutdownListItemTexts();
        setLoadTime(loaded);
    }

    CRecordingMeter* meter(const char* name) const
    {
        return dynamic_cast<CRecordingMeter*>(ui->findObject(CString((std::string("ui.meters.") + name).c_str())));
    }
    static CLevelMeterListener* listenerOf(CObject* owner)
    {
        return dynamic_cast<CLevelMeterListener*>(owner->findChild(CString("listener")));
    }
    // One meter record of the visualisation "m".
    static void feed(CLevelMeterListener* to, uint32_t channel, double level, double peak, uint32_t band = 0,
                     uint32_t group = 0, const char* name = "m")
    {
        CAudioVizDataMeter record;
        record.source = channel;
        record.group = group;
        record.element = band;
        record.level = level;
        record.peak = peak;
        to->processVizData(CString(name), record);
    }
    // A meter made from "test:meter" (with its listener "listener") or
    // another template, with more attributes.
    CError* makeMeter(const char* name, const CAttrList& attrs, CRecordingMeter** out, const char* tag = "test:meter")
    {
        CObject* view = ui->findObject(CString("ui.meters"));
        CAttrMap pending = attrMap(attrs);
        return view->createChild(out, CString(tag), CString(name), true, &pending, nullptr);
    }
    // A listener made from "test:listener" under `owner`, with more
    // attributes, attached as the owner's listeners are at its start.
    CLevelMeterListener* addListener(CRecordingMeter* owner, const char* name, const CAttrList& attrs)
    {
        CAttrMap pending = attrMap(attrs);
        CLevelMeterListener* made = nullptr;
        EXPECT_OK(owner->createChild(&made, CString("test:listener"), CString(name), true, &pending, nullptr));
        EXPECT_OK(owner->initListeners(owner));
        owner->calls.clear();
        return made;
    }
    static CAttrMap attrMap(const CAttrList& attrs)
    {
        CAttrMap map;
        for (const auto& [key, text] : attrs)
            map.get(CString(key.c_str())).setText(CString(text.c_str()));
        return map;
    }
    // Moves the clock of the time stamps forward.
    static void advanceClock(double seconds)
    {
        setLoadTime(loadTime() - uint64_t(seconds * 1e9));
    }

    uint64_t loaded = 0;
    CVizExchange* exchange = nullptr;
    CRecordingMeter* stereo = nullptr;
    CLevelMeterListener* listener = nullptr;
};

} // namespace zel::test
