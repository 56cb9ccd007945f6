// The product's filter generators and generator arrays as the loader builds
// them from "SharedData.xml", measured through the filter operations of the
// stages they append. Only the filter objects of the tree are loaded (the
// rest of it needs the whole start-up), from the compiled data itself.
//
// The product's classes stay registered for the rest of the process, so a
// test that loads the whole tree without them must run before these (tests
// run in file order; ctest runs each test in a process of its own).

#include "Audio/Filters/CAudioFilterGens.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Core/CClassRegistry.h"
#include "Core/CCompiledTree.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include "Audio/FilterMeasure.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr double kFs = 48000.0;

class SharedFilters : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t)
                registerMissingClassTable(*t);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override
    {
        CResourceDirectory::registerDirectory(zelProductResources);
        previous_ = CObject::getSharedObject();
        shared_ = CObject::createPlain();
        shared_->makeRoot(nullptr);
        CObject::setSharedObject(shared_);
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        ASSERT_NE(blob, nullptr);
        CCompiledTree tree;
        ASSERT_OK(tree.read(blob->data, blob->size, "SharedData.xml"));
        keepFilterObjects(tree.root);
        std::vector<uint8_t> bytes;
        ASSERT_OK(tree.write(bytes));
        ASSERT_OK(CObject::loadCompiledData(shared_, "filters of SharedData.xml", bytes.data(), bytes.size(),
                                            /*inPlace=*/false, /*runInit=*/true));
    }
    void TearDown() override
    {
        stages.clear();
        CObject::setSharedObject(previous_);
        CObject::destroy(shared_);
        CResourceDirectory::shutdown();
    }

    // "audio" with its generators ("flt"), their arrays ("fltarray") and the
    // equalizer's array ("zdrfilters"); nothing else.
    static void keepFilterObjects(CCompiledTree::Element& root)
    {
        auto keep = [](std::vector<CCompiledTree::Child>& children, std::vector<std::string> names) {
            std::erase_if(children, [&](const CCompiledTree::Child& c) {
                return std::find(names.begin(), names.end(), c.name) == names.end();
            });
        };
        keep(root.children, {"audio"});
        ASSERT_EQ(root.children.size(), 1u);
        keep(root.children[0].element.children, {"flt", "fltarray", "zdrfilters"});
        ASSERT_EQ(root.children[0].element.children.size(), 3u);
    }

    template <typename T>
    T* find(const char* path)
    {
        T* found = dynamic_cast<T*>(shared_->findObject(CString(path)));
        EXPECT_NE(found, nullptr) << path;
        return found;
    }
    CAudioFilterGen* gen(const char* name)
    {
        return find<CAudioFilterGen>(("shared::audio.flt." + std::string(name)).c_str());
    }
    // The module's inputs in its order: frequency, gain, bandwidth.
    void generate(CAudioFilterGen* g, std::vector<std::pair<const char*, double>> values, double fs = kFs)
    {
        names_.clear();
        values_.clear();
        for (const auto& [name, value] : values) {
            names_.findOrInsert(CString(name))->value = int32_t(values_.size());
            values_.push_back(value);
        }
        stages.clear();
        stages.latency = 0;
        g->generate(stages, {&names_, int32_t(values_.size()), values_.data(), nullptr}, &context, fs);
    }
    double gainDb(double f, double fs = kFs) const { return measureGainDb(StageChain::make(stages, fs), f, fs); }

    LogCapture log;
    CDCDAWContext context;
    CAudioFilterStageList stages;

private:
    CObject* previous_ = nullptr;
    CObject* shared_ = nullptr;
    CAudioFilterInputNames names_;
    std::vector<double> values_;
};

TEST_F(SharedFilters, ArraysNameTheirGeneratorsByIndex)
{
    struct Case {
        const char* array;
        std::vector<const char*> gens;
    } cases[] = {
        {"shared::audio.zdrfilters", {"bypass", "peak_magnusB_fixed", "ls_rbj2", "hs_rbj2"}},
        {"shared::audio.fltarray.hp1", {"bypass", "hp1", "hp1b"}},
        {"shared::audio.fltarray.hbf-oversample", {"hbf159t12", "hbf151t8"}},
        {"shared::audio.fltarray.firlp", {"firlp"}},
    };
    for (const Case& c : cases) {
        auto* array = find<CAudioFilterGenArray>(c.array);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->slotCount(), int32_t(c.gens.size())) << c.array;
        for (size_t i = 0; i < c.gens.size(); ++i)
            EXPECT_EQ(array->getGen(int32_t(i)), gen(c.gens[i])) << c.array << " " << i;
    }
}

// The oversampling filters: flat pass band, -3 dB at a quarter of the rate,
// deep stop band.
TEST_F(SharedFilters, HalfBandFiltersOfTheOversampling)
{
    generate(gen("hbf159t12"), {});
    ASSERT_EQ(stages.count(), 1);
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_flthbf10");
    double worstPass = 0, worstStop = -400;
    for (double p = 0.0; p <= 0.22 + 1e-9; p += 0.01)
        worstPass = std::max(worstPass, std::fabs(gainDb(p * kFs)));
    for (double p = 0.28; p <= 0.5 + 1e-9; p += 0.01)
        worstStop = std::max(worstStop, gainDb(p * kFs));
    EXPECT_LT(worstPass, 1.6e-8);
    EXPECT_LE(worstStop, -84.34);
    EXPECT_NEAR(gainDb(0.25 * kFs), -3.0103, 0.0001);

    generate(gen("hbf151t8"), {});
    ASSERT_EQ(stages.count(), 1);
    EXPECT_STREQ(stages[0]->opSet->process->name, "VORUD_flthbf8");
    worstStop = -400;
    for (double p = 0.28; p <= 0.5 + 1e-9; p += 0.01)
        worstStop = std::max(worstStop, gainDb(p * kFs));
    EXPECT_LE(worstStop, -49.75);
}

TEST_F(SharedFilters, EqualizerBands)
{
    const double gain = std::pow(10.0, 9.0 / 20.0);
    generate(gen("ls_rbj2"), {{"freq", 126}, {"gain", gain}, {"bw", 1.15}});
    EXPECT_NEAR(gainDb(126), 4.5, 0.0005);
    generate(gen("hs_rbj2"), {{"freq", 4900}, {"gain", gain}, {"bw", 1.15}});
    EXPECT_NEAR(gainDb(4900), 4.5, 0.0005);

    // the peak is the quarter-rate Magnus design with its bandwidth scaled
    generate(gen("peak_magnusB_fixed"), {{"freq", 700}, {"gain", gain}, {"bw", 2.75}});
    ASSERT_EQ(stages.count(), 1);
    const std::vector<double> fixed(stages[0]->numerator.begin(), stages[0]->numerator.end());
    EXPECT_NEAR(gainDb(700), 9.0, 0.0005);
    generate(gen("peak_magnusB"), {{"freq", 700}, {"gain", gain}, {"bw", 2.75 * 0.924825}});
    EXPECT_EQ(std::vector<double>(stages[0]->numerator.begin(), stages[0]->numerator.end()), fixed);
}

TEST_F(SharedFilters, OutputHighPasses)
{
    generate(gen("hp1"), {{"freq", 30}});
    EXPECT_NEAR(gainDb(30), -3.03, 0.005);
    generate(gen("hp1b"), {{"freq", 1}});
    ASSERT_EQ(stages.count(), 2);
    EXPECT_NEAR(measureGainDb(StageChain::make(stages, kFs), 1, kFs, 500000, 48000), -3.0103, 0.002);
}

TEST_F(SharedFilters, LinearPhaseOversamplingLowPass)
{
    generate(gen("firlp"), {{"length", 0.015}, {"freq", 11025}, {"beta", 18}}, 44100);
    ASSERT_EQ(stages.count(), 1);
    EXPECT_EQ(stages[0]->numerator.count(), 661);
    EXPECT_EQ(stages.latency, 330u);
}

} // namespace
