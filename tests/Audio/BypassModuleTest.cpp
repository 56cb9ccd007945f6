// The bypass module run by hand: "enable" routes the dry input, noise when
// there is none; group solo silences the other groups.
#include "Audio/Modules/CModBypass.h"
#include "ModuleTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

constexpr int32_t kFrames = 48;

// The using-declarations make these three members public, so a test can connect a dry channel or
// bind parameter storage by plain pointer assignment.
struct TestBypass : CModBypassModule {
    using CModBypassModule::dry_;
    using CModBypassModule::enable_;
    using CModBypassModule::groupSolo_;
};

// Where an output block came from: one of the two inputs' own blocks, or a noise block.
enum class ERoute { Main, Dry, Noise };

// Members are built in declaration order and destroyed in reverse: the pool comes first because
// both inputs are constructed from it, and the module last because it is wired to all of them.
struct Rig {
    explicit Rig(uint32_t group, bool withDry)
        : main(pool, kFrames, 0, group)
        , dry(pool, kFrames, 0, group)
    {
        wireModule(m, pool, main, kFrames);
        m.init();
        // Without this assignment dry_ stays as init() left it, which the cases count as having no
        // dry channel.
        if (withDry)
            m.dry_ = &dry.reference;
    }
    ERoute run()
    {
        readAll(m);
        m.process();
        double* out = m.outputs[0].block;
        // The two inputs are recognised by block address, so passing them on means no copy. Only a
        // block that is neither is judged by its samples. The value -1 is no enumerator, so an
        // unknown block fails whatever the case expects.
        const ERoute route = out == main.record.block ? ERoute::Main
                             : out == dry.record.block ? ERoute::Dry
                             : isDenormNoise(out, kFrames) ? ERoute::Noise
                                                           : ERoute(-1);
        // No consumer follows the module here, so run() gives the output block back itself, after
        // the route has been read from it.
        CAudioBufferPool::release(out);
        return route;
    }
    CAudioBufferPool pool;
    ModuleInput main;
    ModuleInput dry;
    TestBypass m;
};

TEST(BypassModule, EnableRoutesDryOrNoise)
{
    struct Case {
        const char* label;
        double enable; // < 0: unbound
        bool withDry;
        ERoute expect;
    };
    const Case cases[] = {
        {"unbound enable passes the main input", -1, true, ERoute::Main},
        {"0.4999 passes the main input", 0.4999, true, ERoute::Main},
        {"0.5 routes the dry input", 0.5, true, ERoute::Dry},
        {"NaN counts as on", std::nan(""), true, ERoute::Dry},
        {"on without a dry channel gives noise", 1.0, false, ERoute::Noise},
        {"off without a dry channel passes the main input", 0.0, false, ERoute::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig(0, c.withDry);
        auto enable = makeStorage({{c.enable}});
        // NaN >= 0 is false, so without the isnan test the NaN case would stay unbound and could
        // not show that NaN counts as on.
        if (c.enable >= 0 || std::isnan(c.enable))
            rig.m.enable_.values = enable.get();
        EXPECT_EQ(rig.run(), c.expect);
    }
}

TEST(BypassModule, GroupSoloSilencesTheOtherGroups)
{
    struct Case {
        const char* label;
        // The outer index is the group and the inner list its elements: {{0}, {0}, {1}, {0}}
        // soloes group 2 of four.
        std::vector<std::vector<double>> solo;
        uint32_t group;
        ERoute expect;
    };
    const Case cases[] = {
        {"solo of group 2 passes group 2", {{0}, {0}, {1}, {0}}, 2, ERoute::Main},
        {"solo of group 2 silences group 0", {{0}, {0}, {1}, {0}}, 0, ERoute::Noise},
        {"solo of group 2 silences group 3", {{0}, {0}, {1}, {0}}, 3, ERoute::Noise},
        {"solo of every group passes all", {{1}, {1}, {1}}, 1, ERoute::Main},
        {"no solo passes all", {{0}, {0}, {0}}, 1, ERoute::Main},
        {"zero groups solo nothing", {}, 1, ERoute::Main},
        {"a group without elements is not soloed", {{}, {0}}, 1, ERoute::Main},
        {"NaN counts as soloed", {{std::nan("")}, {0}}, 1, ERoute::Noise},
        {"a group beyond the storage is silenced by another's solo", {{1}}, 5, ERoute::Noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig(c.group, true);
        auto solo = makeStorage(c.solo);
        // The dry channel is connected but enable_ stays unbound, so a silenced group must give
        // noise and not fall back to the dry input.
        rig.m.groupSolo_.values = solo.get();
        EXPECT_EQ(rig.run(), c.expect);
    }
}

TEST(BypassModule, SoloSilencesEvenWhenEnabled)
{
    // Group 0 with enable at 1 and a dry channel would route Dry by the first test's table; the
    // solo of group 1 has to win over that.
    Rig rig(0, true);
    auto enable = makeStorage({{1.0}});
    auto solo = makeStorage({{0}, {1}});
    rig.m.enable_.values = enable.get();
    rig.m.groupSolo_.values = solo.get();
    EXPECT_EQ(rig.run(), ERoute::Noise);
}

} // namespace
