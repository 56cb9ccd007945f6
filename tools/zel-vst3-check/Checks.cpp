// Factory, instance, parameter and bus-negotiation checks.
#include "Checks.h"

#include <pluginterfaces/gui/iplugview.h>

#include <cmath>
#include <cstring>
#include <random>

namespace zel::vst3host {

namespace {

// Writes the 16 bytes in memory order, high half first, so 0x6b gives "6b". The cast to uint8
// keeps a byte of 0x80 or more from becoming a negative index where char is signed.
std::string hex(const TUID id)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out.push_back(digits[uint8(id[i]) >> 4]);
        out.push_back(digits[uint8(id[i]) & 15]);
    }
    return out;
}

// One row per parameter, in the order the controller must list them, since checkParameters
// compares by index. A step count of 0 marks a continuous value; 7 steps mean 8 settings. The
// flags are compared as a whole, so one extra bit fails.
struct CExpectedParam {
    ParamID id;
    const char* title;
    int32 stepCount;
    int32 flags;
    const char* units;
};
constexpr CExpectedParam kExpectedParams[] = {
    {0, "Bypass", 1, 0x10001, ""}, {1, "Oversmp", 0, 1, ""}, {2, "Lo", 0, 1, "dB"},       {3, "Mid", 0, 1, "dB"},
    {4, "Hi", 0, 1, "dB"},         {5, "OutGain", 0, 1, "dB"}, {999, "Program", 7, 0x8008, ""},
};

std::string valueText(IEditController* c, ParamID id, double v)
{
    String128 text{};
    if (c->getParamStringByValue(id, v, text) != kResultOk)
        return "<none>";
    return toAscii(text);
}

} // namespace

// Creates the instance or ends the group: on failure the error is recorded and the group is closed
// here, so the caller only returns. On success the group stays open for the caller to close.
// `before` is the failure count from the caller's start, taken before anything in the group could
// fail.
bool createFor(CCheckContext& cx, CInstance& inst, const char* name, int before, IComponentHandler* handler)
{
    std::string error;
    if (inst.create(cx.factory, &cx.host, handler, error))
        return true;
    cx.report.expect(false, error);
    cx.report.group(name, before);
    return false;
}

void checkFactory(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    // The second pointer is released on its own, whether or not it matches; cx.factory stays in
    // use for the rest of the check.
    IPluginFactory* again = cx.module.factory();
    r.expect(again == cx.factory, "a second GetPluginFactory gives the same factory");
    if (again != nullptr)
        again->release();

    PFactoryInfo info;
    r.expect(cx.factory->getFactoryInfo(&info) == kResultOk, "getFactoryInfo");
    r.expect(info.flags == 16, "factory flags 16 (Unicode)");
    r.expect(std::strlen(info.vendor) > 0 && std::strlen(info.url) > 0 && std::strlen(info.email) > 0,
             "vendor, web address and e-mail filled");
    r.expect(cx.factory->countClasses() == 1, "one class");

    PClassInfo2 c2;
    // The query results are not looked at: the pointers start as null and are judged by whether
    // they were filled. Each one filled carries a reference that is released at the end.
    IPluginFactory2* f2 = nullptr;
    IPluginFactory3* f3 = nullptr;
    cx.factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&f2));
    cx.factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3));
    r.expect(f2 != nullptr && f3 != nullptr, "IPluginFactory2 and IPluginFactory3 answered");
    // Without the class info the fields of c2 mean nothing, so a single failure stands in for all
    // the comparisons of them.
    if (f2 != nullptr && f2->getClassInfo2(0, &c2) == kResultOk) {
        // hex follows the bytes as they are stored, so the expected text is that byte order as
        // well.
        r.expect(hex(c2.cid) == "6b1f2c8e4a574d938e0b3c92a71d5f40", "class id from \"plugin-uuid\": " + hex(c2.cid));
        r.expect(c2.cardinality == 0x7FFFFFFF, "cardinality: any number of instances");
        r.expect(std::strcmp(c2.category, "Audio Module Class") == 0, "category \"Audio Module Class\"");
        r.expect(std::strcmp(c2.name, "ZDR-330") == 0, std::string("name \"ZDR-330\": ") + c2.name);
        r.expect(c2.classFlags == 0, "class flags 0");
        r.expect(std::strcmp(c2.subCategories, "Fx|EQ") == 0, "sub-categories \"Fx|EQ\"");
        r.expect(std::strcmp(c2.version, "1.4") == 0, "version \"1.4\"");
        r.expect(std::strcmp(c2.sdkVersion, "VST 3.6.5") == 0, "SDK version \"VST 3.6.5\"");
    } else {
        r.expect(false, "getClassInfo2");
    }
    PClassInfoW cw;
    if (f3 != nullptr) {
        r.expect(f3->getClassInfoUnicode(0, &cw) == kResultOk && toAscii(cw.name) == "ZDR-330",
                 "getClassInfoUnicode");
        r.expect(f3->setHostContext(&cx.host) == kResultOk, "setHostContext");
    }
    if (f2 != nullptr)
        f2->release();
    if (f3 != nullptr)
        f3->release();
    r.group("factory", before);
}

void checkInstance(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CInstance inst;
    if (!createFor(cx, inst, "instance", before))
        return;
    // createFor has already initialized the component, which makes this the second call.
    r.expect(inst.component->initialize(&cx.host) == kResultFalse, "a second initialize is refused");
    r.expect(inst.units != nullptr, "IUnitInfo answered");

    r.expect(inst.component->getBusCount(kAudio, kInput) == 1, "one audio input (no \"Sidechain\")");
    r.expect(inst.component->getBusCount(kAudio, kOutput) == 1, "one audio output");
    r.expect(inst.component->getBusCount(kEvent, kInput) == 1, "one event input");
    // One struct serves all three queries, whose results are not tested. A call that wrote nothing
    // would leave the previous bus's name in place, and the next comparison would reject it:
    // "Audio In" is not "Audio Out".
    BusInfo bus{};
    inst.component->getBusInfo(kAudio, kInput, 0, bus);
    r.expect(toAscii(bus.name) == "Audio In" && bus.channelCount == 2 && bus.busType == kMain &&
                 (bus.flags & BusInfo::kDefaultActive),
             "\"Audio In\": stereo, main, active by default");
    inst.component->getBusInfo(kAudio, kOutput, 0, bus);
    r.expect(toAscii(bus.name) == "Audio Out" && bus.channelCount == 2 && bus.busType == kMain,
             "\"Audio Out\": stereo, main");
    inst.component->getBusInfo(kEvent, kInput, 0, bus);
    r.expect(toAscii(bus.name) == "MIDI In" && bus.channelCount == 1, "\"MIDI In\": one channel");
    r.expect(inst.processor->canProcessSampleSize(kSample32) == kResultTrue &&
                 inst.processor->canProcessSampleSize(kSample64) == kResultTrue &&
                 inst.processor->canProcessSampleSize(7) == kResultFalse,
             "32- and 64-bit samples, nothing else");

    UnitInfo unit{};
    // The 999 ties three things together: the unit's program list, the list's own id below, and
    // the Program parameter in kExpectedParams. The leading test of inst.units turns a missing
    // interface into a failure instead of a null call.
    r.expect(inst.units && inst.units->getUnitCount() == 1 && inst.units->getUnitInfo(0, unit) == kResultOk &&
                 unit.id == 0 && unit.parentUnitId == -1 && toAscii(unit.name) == "Root" && unit.programListId == 999,
             "unit 0: Root, parent -1, program list 999");
    r.expect(inst.units && inst.units->getUnitInfo(1, unit) == kResultFalse, "unit index 1 is kResultFalse");
    ProgramListInfo list{};
    r.expect(inst.units && inst.units->getProgramListInfo(0, list) == kResultOk && list.id == 999 &&
                 toAscii(list.name) == "Programs" && list.programCount == 8,
             "program list 999 \"Programs\" with 8 programs");
    r.expect(inst.units && inst.units->getProgramListInfo(1, list) == kResultFalse,
             "program list index 1 is kResultFalse");
    // The view is only asked about its platform type and never attached, so no window or run loop
    // is needed here.
    IPlugView* view = inst.controller->createView("editor");
    r.expect(view != nullptr && view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
             "createView(\"editor\") gives a view for an X11 parent");
    if (view != nullptr)
        view->release();
    r.expect(inst.controller->createView("other") == nullptr, "createView of another type gives none");

    // terminate and initialize again: parameters and buses come back.
    inst.component->terminate();
    // The interface pointers stay usable after terminate: the object lives on, only its parameters
    // and buses are gone.
    r.expect(inst.controller->getParameterCount() == 0 && inst.component->getBusCount(kAudio, kInput) == 0,
             "terminate removes parameters and buses");
    // A missing IUnitInfo passes here, as it was already reported above.
    r.expect(inst.units == nullptr || inst.units->getProgramListInfo(0, list) == kResultFalse,
             "after terminate the program list is gone");
    // Seven parameters again, not fourteen, shows that the second round starts from empty. The
    // instance is left initialized, as createFor handed it over.
    r.expect(inst.component->initialize(&cx.host) == kResultOk && inst.controller->getParameterCount() == 7 &&
                 inst.component->getBusCount(kAudio, kOutput) == 1,
             "initialize after terminate adds them again");
    r.group("instance, buses and units", before);
}

void checkParameters(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CInstance inst;
    if (!createFor(cx, inst, "parameters", before))
        return;
    IEditController* c = inst.controller;
    r.expect(c->getParameterCount() == 7, "7 parameters");
    // Bounded by the table's seven rows as well as by the controller's count, so a surplus
    // parameter fails the count above without reading past the table.
    for (int32 i = 0; i < c->getParameterCount() && i < 7; ++i) {
        ParameterInfo p{};
        c->getParameterInfo(i, p);
        const CExpectedParam& e = kExpectedParams[i];
        const std::string name = "parameter " + std::to_string(e.id) + " " + e.title;
        r.expect(p.id == e.id && toAscii(p.title) == e.title, name + ": id and title");
        r.expect(p.stepCount == e.stepCount, name + ": step count " + std::to_string(p.stepCount));
        r.expect(p.flags == e.flags, name + ": flags " + std::to_string(p.flags));
        r.expect(toAscii(p.units) == e.units, name + ": units \"" + toAscii(p.units) + "\"");
        r.expect(p.unitId == 0, name + ": unit 0");
    }

    // A fixed seed repeats the same values on every run, so a failure can be reproduced.
    std::mt19937 random(330);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const CExpectedParam& e : kExpectedParams) {
        const std::string name = std::string(e.title) + ": ";
        std::vector<double> values = {0.0, 0.25, 0.5, 0.75, 1.0};
        for (int k = 0; k < 8; ++k)
            values.push_back(unit(random));
        // Stepped parameters get their exact steps on top of the 13 common values: Bypass adds 0
        // and 1 for 15, Program adds 0/7 to 7/7 for 21. The test of stepCount comes first and
        // keeps continuous ones out of the division by it.
        for (int32 k = 0; e.stepCount > 0 && k <= e.stepCount; ++k)
            values.push_back(double(k) / e.stepCount);
        for (double x : values) {
            // Stepped parameters go through this with in-between values too, so the conversions
            // must keep the fraction: Bypass at 0.25 has to come back as 0.25, not snapped to 0 or
            // 1.
            const double plain = c->normalizedParamToPlain(e.id, x);
            const double back = c->plainParamToNormalized(e.id, plain);
            r.expect(std::fabs(back - x) <= 1e-9, name + "normalized -> plain -> normalized at " + std::to_string(x));
        }
        // The steps themselves must come back bit for bit, without the 1e-9 allowed above: 3/7 has
        // to return as the same double.
        for (int32 k = 0; e.stepCount > 0 && k <= e.stepCount; ++k) {
            const double x = double(k) / e.stepCount;
            r.expect(c->plainParamToNormalized(e.id, c->normalizedParamToPlain(e.id, x)) == x,
                     name + "step value exactly at " + std::to_string(x));
        }
        // Program names cannot be read back as values. Even the controller's own text for program
        // 0 must be refused, and the round trip below is skipped.
        if (e.id == 999) {
            String128 text{};
            fromAscii(valueText(c, e.id, 0.0), text);
            ParamValue v = -1.0;
            r.expect(c->getParamValueByString(e.id, text, v) != kResultOk, name + "text -> value fails");
            continue;
        }
        // Texts are compared, not numbers, because the display may round: the parsed value may
        // differ from x as long as it shows the same text.
        for (double x : values) {
            const std::string text = valueText(c, e.id, x);
            String128 wide{};
            fromAscii(text, wide);
            ParamValue v = -1.0;
            const bool parsed = c->getParamValueByString(e.id, wide, v) == kResultOk;
            r.expect(parsed && valueText(c, e.id, v) == text,
                     name + "text -> value -> text at " + std::to_string(x) + ": \"" + text + "\" -> \"" +
                         valueText(c, e.id, v) + "\"");
        }
    }

    // Program 0.5 of 8 is 3.5, rounded away from zero: program 4, whose
    // name shows without its group prefix.
    String128 name4{};
    // The Program parameter has 7 steps, so 0.5 lands on 0.5 * 7 = 3.5. Index 4 is asked for by
    // number here, and its name is then compared with the text shown for 0.5.
    r.expect(inst.units && inst.units->getProgramName(999, 4, name4) == kResultOk, "getProgramName(999, 4)");
    r.expect(valueText(c, 999, 0.5) == toAscii(name4), "0.5 shows program 4: \"" + valueText(c, 999, 0.5) + "\"");
    r.expect(toAscii(name4).find(':') == std::string::npos, "program names show without their prefix");
    r.expect(inst.units && inst.units->getProgramName(998, 0, name4) == kResultFalse, "other list ids are refused");
    r.group("parameters and conversions", before);
}

void checkBusNegotiation(CCheckContext& cx)
{
    const int before = cx.report.failures();
    CReport& r = cx.report;
    CInstance inst;
    if (!createFor(cx, inst, "bus negotiation", before))
        return;
    IAudioProcessor* p = inst.processor;
    // Reads back the arrangement of bus 0 in one direction. It starts at 0, which matches none of
    // the values expected below, so a query that fills nothing shows up as a mismatch.
    auto arrangement = [&](BusDirection dir) {
        SpeakerArrangement a = 0;
        p->getBusArrangement(dir, 0, a);
        return a;
    };
    // An arrangement has one bit per speaker: 0x1FF sets nine, and 0x63F, expected back, sets
    // eight. The refusal is therefore not the end of it, as the processor moves to a layout it
    // does support and the host reads that one back.
    SpeakerArrangement nine = 0x1FF;
    r.expect(p->setBusArrangements(&nine, 1, &nine, 1) == kResultFalse, "9 channels are refused");
    r.expect(arrangement(kInput) == 0x63F && arrangement(kOutput) == 0x63F, "... and become L R C Lfe Ls Rs Sl Sr");
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    // The buses still hold eight channels from the step before, so finding stereo on both sides
    // proves that this refused call changed them.
    r.expect(p->setBusArrangements(&mono, 1, &stereo, 1) == kResultFalse, "mono in, stereo out is refused");
    r.expect(arrangement(kInput) == stereo && arrangement(kOutput) == stereo, "... and becomes stereo, stereo");
    // A wrong number of buses is refused without any adjustment. The check relies on the stereo
    // left by the previous step, so the order of these calls matters.
    r.expect(p->setBusArrangements(nullptr, 0, &stereo, 1) == kResultFalse, "no input bus is refused");
    r.expect(arrangement(kInput) == stereo, "... and changes nothing");
    // Accepted requests are judged by their answer alone. Mono comes before stereo, so each of the
    // two asks for a real change.
    r.expect(p->setBusArrangements(&mono, 1, &mono, 1) == kResultTrue, "mono, mono is accepted");
    r.expect(p->setBusArrangements(&stereo, 1, &stereo, 1) == kResultTrue, "stereo, stereo is accepted");
    r.group("bus negotiation", before);
}

} // namespace zel::vst3host
