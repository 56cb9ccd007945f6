// A host's index or id that names nothing: every call of the component,
// controller, processor, unit information and editor view answers it (a
// refusal where the call answers a result), while the effect is initialised
// and again after `terminate`, when the parameters and buses are gone; and a
// parameter whose conversion throws. A host catches nothing: an exception
// out of one of these calls would end it, so here it fails the case.
#include "VST/EditorFixture.h"

#include <public.sdk/source/common/memorystream.h>

#include <gmock/gmock.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace zel;
using namespace zel::test;

namespace {

// One host call; answers whether its answer is the one expected.
struct CIndexCase {
    std::string name;
    // Takes no arguments, so each case carries its own inputs. True means the expected answer came
    // back; an exception passes through uncaught, and `run` turns it into a failure.
    std::function<bool()> call;
};

// Either refusal code will do, since the calls differ in which one they answer. Other errors do
// not count: `kOutOfMemory` or `kNoInterface` here fails the case just as `kResultOk` does.
bool refused(tresult r)
{
    return r == kInvalidArgument || r == kResultFalse;
}

// A parameter whose conversions throw, as one that reaches deeper code
// (a table, an allocation) could.
class CThrowingParameter : public Vst::Parameter {
public:
    // Chooses what `fail` throws. The two kinds are kept apart because the host-facing calls are
    // expected to log a different text for each.
    enum class Throws : uint8_t { Exception, OutOfMemory };
    CThrowingParameter(Vst::ParamID id, Throws throws) : Parameter(STR16("Throws"), id), throws_(throws) {}
    // No value is returned here, nor in `toNormalized`: `fail` is `[[noreturn]]`, so control
    // cannot run off the end of either function.
    Vst::ParamValue toPlain(Vst::ParamValue) const override { fail(); }
    Vst::ParamValue toNormalized(Vst::ParamValue) const override { fail(); }

private:
    [[noreturn]] void fail() const
    {
        if (throws_ == Throws::OutOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("the conversion failed");
    }
    Throws throws_;
};

// `cases` builds a table of deferred calls and `run` carries it out, so the same table can be made
// for an initialised effect and for a terminated one, differing only in the counts passed in.
class HostIndexTest : public EditorTest {
protected:
    // Indices past either end of a list of `count`.
    static std::vector<int32> badIndices(int32 count)
    {
        // For a count of 7 this gives 7, -1 and the two limits of `int32`. For a count of 0 the
        // first entry is 0, so an empty list is also asked for its first element.
        return {count, -1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min()};
    }
    // Ids no parameter, unit or program list has (the host parameters are
    // 0 to 5 and 999).
    static std::vector<uint32> unknownIds() { return {6u, 998u, 1000u, Vst::kNoParamId}; }

    // The cases, with `paramCount` and `busCount` the counts the effect has
    // now (after `terminate` 0: every index names nothing).
    std::vector<CIndexCase> cases(int32 paramCount, int32 audioInputs, int32 audioOutputs, int32 eventInputs)
    {
        auto* controller = static_cast<Vst::IEditController*>(effect);
        auto* component = static_cast<Vst::IComponent*>(effect);
        auto* processor = static_cast<Vst::IAudioProcessor*>(effect);
        auto* units = static_cast<Vst::IUnitInfo*>(effect);
        std::vector<CIndexCase> out;
        // Captures `out` by reference, which is sound only because `add` is used within this
        // function. The calls it stores run after the function has returned, so they must capture
        // their values by copy.
        const auto add = [&](std::string name, std::function<bool()> call) {
            out.push_back({std::move(name), std::move(call)});
        };

        for (int32 i : badIndices(paramCount))
            add("getParameterInfo(" + std::to_string(i) + ")", [=, this] {
                Vst::ParameterInfo info{};
                return refused(controller->getParameterInfo(i, info));
            });
        struct CBusList {
            Vst::MediaType type;
            Vst::BusDirection dir;
            int32 count;
        };
        // The count is the first index that must be refused for that media type and direction. The
        // last three rows have a count of 0: no event outputs, one past the known media types, and
        // a pair where both values are negative.
        const CBusList lists[] = {{Vst::kAudio, Vst::kInput, audioInputs},
                                  {Vst::kAudio, Vst::kOutput, audioOutputs},
                                  {Vst::kEvent, Vst::kInput, eventInputs},
                                  {Vst::kEvent, Vst::kOutput, 0},
                                  {Vst::kNumMediaTypes, Vst::kInput, 0},
                                  {-1, -1, 0}};
        for (const CBusList& l : lists)
            for (int32 i : badIndices(l.count)) {
                // Spells out all three arguments, so that a failure names the exact combination:
                // an index such as -1 recurs for every row of `lists`.
                const std::string where =
                    std::to_string(l.type) + ", " + std::to_string(l.dir) + ", " + std::to_string(i);
                // `[=]` copies the row that `l` refers to, not the reference. That is needed,
                // because `lists` is gone by the time the case runs.
                add("getBusInfo(" + where + ")", [=, this] {
                    Vst::BusInfo info{};
                    return refused(component->getBusInfo(l.type, l.dir, i, info));
                });
                add("activateBus(" + where + ")", [=, this] { return refused(component->activateBus(l.type, l.dir, i, true)); });
                add("getUnitByBus(" + where + ")", [=, this] {
                    Vst::UnitID unit = 0;
                    return refused(units->getUnitByBus(l.type, l.dir, i, 0, unit));
                });
                // `getBusArrangement` takes a direction but no media type. Asked for an event row
                // it would look at the audio buses, where index 0 may well exist, and a right
                // answer would count as a failure.
                if (l.type == Vst::kAudio)
                    add("getBusArrangement(" + where + ")", [=, this] {
                        Vst::SpeakerArrangement arr = 0;
                        return refused(processor->getBusArrangement(l.dir, i, arr));
                    });
            }
        // This call answers a count and has no way to refuse, so 0 is the expected answer. The
        // direction, 2, is out of range as well.
        add("getBusCount(unknown media type)", [=, this] { return component->getBusCount(Vst::kNumMediaTypes, 2) == 0; });
        // The count of 1 means index 0 is taken to exist for both units and program lists, and is
        // not asked for; the first index tried is 1.
        for (int32 i : badIndices(1)) {
            const std::string at = "(" + std::to_string(i) + ")";
            add("getUnitInfo" + at, [=, this] {
                Vst::UnitInfo info{};
                return refused(units->getUnitInfo(i, info));
            });
            add("getProgramListInfo" + at, [=, this] {
                Vst::ProgramListInfo info{};
                return refused(units->getProgramListInfo(i, info));
            });
        }
        // Here the list id, 999, is a real one and only the program index is wrong. Indices 0 to 7
        // are left out, so 8 is the first that must be refused.
        for (int32 i : badIndices(8)) {
            const std::string at = "(999, " + std::to_string(i) + ")";
            add("getProgramName" + at, [=, this] {
                Vst::String128 name{};
                return refused(units->getProgramName(999, i, name));
            });
            add("getProgramInfo" + at, [=, this] {
                Vst::String128 value{};
                return refused(units->getProgramInfo(999, i, "name", value));
            });
            add("hasProgramPitchNames" + at, [=, this] { return refused(units->hasProgramPitchNames(999, i)); });
            add("getProgramPitchName" + at, [=, this] {
                Vst::String128 name{};
                return refused(units->getProgramPitchName(999, i, 60, name));
            });
            add("setUnitProgramData" + at, [=, this] {
                MemoryStream data;
                return refused(units->setUnitProgramData(999, i, &data));
            });
        }
        for (uint32 id : unknownIds()) {
            const std::string at = "(" + std::to_string(id) + ")";
            add("getParamStringByValue" + at, [=, this] {
                Vst::String128 text{};
                return refused(controller->getParamStringByValue(id, 0.5, text));
            });
            add("getParamValueByString" + at, [=, this] {
                // The text "1" reads as a number, so that a refusal comes from the unknown id and
                // not from text that cannot be converted.
                Vst::String128 text{'1', 0};
                Vst::ParamValue value = -1.0;
                return refused(controller->getParamValueByString(id, text, value));
            });
            // No parameter to convert: the value comes back as given.
            add("normalizedParamToPlain" + at,
                [=, this] { return controller->normalizedParamToPlain(id, 0.25) == 0.25; });
            add("plainParamToNormalized" + at,
                [=, this] { return controller->plainParamToNormalized(id, 0.25) == 0.25; });
            // There is no result code to refuse with, and no value was given that could come back,
            // so an unknown id must read as 0.0.
            add("getParamNormalized" + at, [=, this] { return controller->getParamNormalized(id) == 0.0; });
            add("setParamNormalized" + at, [=, this] { return refused(controller->setParamNormalized(id, 0.5)); });
            // The same ids serve as program list and unit ids. Both types are signed, so
            // `kNoParamId` turns into -1 on the way. Program index 0 is used to leave the list id
            // as the only thing wrong.
            add("getProgramName(list " + std::to_string(id) + ")", [=, this] {
                Vst::String128 name{};
                return refused(units->getProgramName(Vst::ProgramListID(id), 0, name));
            });
            add("selectUnit" + at, [=, this] { return refused(units->selectUnit(Vst::UnitID(id))); });
            // Automation of a parameter that is not there: skipped.
            add("process(automation of " + std::to_string(id) + ")", [=, this] {
                vst3host::CBlock block(2, 64, false);
                vst3host::CParamChanges changes;
                int32 queueIndex = 0;
                int32 pointIndex = 0;
                // Adds one point at sample offset 0 with the value 0.5, so the block holds real
                // automation for the id and not just an empty queue.
                changes.addParameterData(id, queueIndex)->addPoint(0, 0.5, pointIndex);
                // The block only points at `changes`, so both must live until `process` has
                // returned; that is why they are locals of the same call.
                block.data().inputParameterChanges = &changes;
                const tresult r = processor->process(block.data());
                // `refused` does not fit here: an unknown id must not spoil the block, so
                // `kInvalidArgument` fails the case. `kResultFalse` is accepted alongside success.
                return r == kResultOk || r == kResultFalse;
            });
        }
        // Bus arrangements of no buses.
        add("setBusArrangements(-1 in, -1 out)",
            [=, this] { return refused(processor->setBusArrangements(nullptr, -1, nullptr, -1)); });

        // The view made before: keys, sizes and scales no editor has.
        add("view onKeyDown(unknown key)", [=, this] { return refused(view->onKeyDown(0xFFFF, 0x7FFF, -1)); });
        add("view onKeyUp(unknown key)", [=, this] { return refused(view->onKeyUp(0xFFFF, 0x7FFF, -1)); });
        add("view onSize(inverted)", [=, this] {
            // With left and top at 0, the width is the lowest `int32` and the height is -1, so
            // both are negative.
            ViewRect r(0, 0, std::numeric_limits<int32>::min(), -1);
            return refused(view->onSize(&r));
        });
        add("view checkSizeConstraint(null)", [=, this] { return refused(view->checkSizeConstraint(nullptr)); });
        // NaN compares false with everything, so a test such as `factor <= 0` alone would let it
        // through.
        add("view setContentScaleFactor(NaN)",
            [=, this] { return refused(view->setContentScaleFactor(std::numeric_limits<float>::quiet_NaN())); });
        add("view isPlatformTypeSupported(null)", [=, this] { return refused(view->isPlatformTypeSupported(nullptr)); });
        // A refusal must also leave the view unattached: the `removed` case that follows counts on
        // there being nothing to remove.
        add("view attached(unknown type)", [=, this] { return refused(view->attached(parent(), "HWND")); });
        add("view removed(not attached)", [=, this] { return refused(view->removed()); });
        // Unlike its neighbours, this call is expected to succeed, although the view is not
        // attached.
        add("view onWheel", [=, this] { return view->onWheel(-1.0f) == kResultOk; });
        return out;
    }

    // The `try` sits inside the loop, and failures are recorded without leaving the function, so
    // one bad case does not hide those after it. `when` tells the two passes apart in the
    // messages.
    void run(const std::vector<CIndexCase>& table, const char* when)
    {
        for (const CIndexCase& c : table) {
            try {
                EXPECT_TRUE(c.call()) << c.name << " " << when << ": not refused";
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.name << " " << when << " let an exception out to the host: " << e.what();
            } catch (...) {
                // Catches what does not derive from `std::exception`, which has no text to report.
                ADD_FAILURE() << c.name << " " << when << " let an exception out to the host";
            }
        }
    }
};

} // namespace

TEST_F(HostIndexTest, IndicesAndIdsThatNameNothingAreRefusedBeforeAndAfterTerminate)
{
    auto* controller = static_cast<Vst::IEditController*>(effect);
    auto* component = static_cast<Vst::IComponent*>(effect);
    startProcessing();
    // Seven parameters are ids 0 to 5 and 999. This is an ASSERT because the table below is built
    // on 7 as the first index that names nothing.
    ASSERT_EQ(controller->getParameterCount(), 7);
    // The bus counts are read from the component, so the indices tried begin right after its last
    // bus whatever its layout.
    run(cases(7, component->getBusCount(Vst::kAudio, Vst::kInput), component->getBusCount(Vst::kAudio, Vst::kOutput),
              component->getBusCount(Vst::kEvent, Vst::kInput)),
        "while initialised");

    // `terminate` empties the effect but does not destroy it, so the interface pointers taken
    // above stay usable.
    ASSERT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 0);
    // Every index names nothing now, the first ones too.
    run(cases(0, 0, 0, 0), "after terminate");
    // `badIndices(0)` covers index 0 but not 1 to 6; this loop asks for each index that was valid
    // before `terminate`.
    for (int32 i = 0; i < 7; ++i) {
        Vst::ParameterInfo info{};
        EXPECT_TRUE(refused(controller->getParameterInfo(i, info))) << i;
    }

    // The effect works again once initialised anew.
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    Vst::ParameterInfo info{};
    // Index 6 is the last of the seven and holds id 999, which shows that the whole list is back
    // and that an index is not an id.
    EXPECT_EQ(controller->getParameterInfo(6, info), kResultTrue);
    EXPECT_EQ(info.id, 999u);
    // The view has been through both passes of refused calls, and must still attach and be removed
    // normally.
    ASSERT_EQ(attach(), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
}

// A parameter's conversion that throws: the host gets back the value it gave
// and the debug log names the call; after `terminate` the id names nothing
// and the value comes back as given, with nothing logged.
TEST_F(HostIndexTest, AConversionThatThrowsAnswersTheValueTheHostGave)
{
    auto* controller = static_cast<Vst::IEditController*>(effect);
    using Throws = CThrowingParameter::Throws;
    // Ids 500 and 501 are clear of the effect's own 0 to 5 and 999. Each row pairs the exception
    // thrown with the reason expected in the log.
    const struct Row {
        Vst::ParamID id;
        Throws throws;
        const char* logged;
    } rows[] = {{500, Throws::Exception, "an exception ended the call"}, {501, Throws::OutOfMemory, "out of memory"}};
    // The container takes over the reference that `new` creates, so nothing is released here. The
    // parameters are added after initialisation and go with the others in `terminate`.
    for (const Row& r : rows)
        effect->parameterContainer().addParameter(new CThrowingParameter(r.id, r.throws));

    LogCapture log;
    struct CConversion {
        const char* call;
        // A pointer to a virtual member still dispatches to the effect's override, so both
        // conversions can share one case body.
        Vst::ParamValue (PLUGIN_API Vst::IEditController::*convert)(Vst::ParamID, Vst::ParamValue);
    };
    const CConversion conversions[] = {{"normalizedParamToPlain", &Vst::IEditController::normalizedParamToPlain},
                                       {"plainParamToNormalized", &Vst::IEditController::plainParamToNormalized}};
    const auto table = [&](bool present) {
        std::vector<CIndexCase> out;
        for (const Row& r : rows)
            for (const CConversion& c : conversions) {
                const std::string name = std::string(c.call) + "(" + std::to_string(r.id) + ")";
                // For id 501 this gives, for example, "IEditController::normalizedParamToPlain:
                // out of memory; the call failed." An empty string means that nothing may be
                // logged.
                const std::string logged =
                    present ? "IEditController::" + std::string(c.call) + ": " + r.logged + "; the call failed." : "";
                // `log` is captured by reference, since a copy would not see the texts that arrive
                // during the call. The rest is copied, as `name` and `logged` end with each pass
                // of the loop.
                out.push_back({name, [=, &log] {
                                   // Drops the texts of earlier cases; `ElementsAre` with a single
                                   // matcher demands exactly one entry from this call.
                                   log.texts.clear();
                                   // 0.25 is exact in binary and is meant to come back untouched,
                                   // so comparing with `==` is right. The answer is kept until the
                                   // log has been checked, and `run` then reports it separately.
                                   const bool same = (controller->*c.convert)(r.id, 0.25) == 0.25;
                                   if (logged.empty())
                                       EXPECT_THAT(log.texts, ::testing::IsEmpty()) << name;
                                   else
                                       EXPECT_THAT(log.texts, ::testing::ElementsAre(::testing::HasSubstr(logged)))
                                           << name;
                                   return same;
                               }});
            }
        return out;
    };
    run(table(true), "while initialised");
    ASSERT_EQ(effect->terminate(), kResultOk);
    // The table is built anew with `present` false: the ids are unknown by now, so no conversion
    // runs and nothing can throw.
    run(table(false), "after terminate");
}
