// The equalizer path "modZDR33" inside the product's main graph at 1X and
// 48 kHz, run as zel-graph-run runs it: a -40 dBFS sine with one band raised
// to +6 dB changes the level, against the same run with every band at 0 dB,
// by the band's designed response (from the product's own generators) plus
// the input gain the fixed-gain filter derives from the band gains.

#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/ParamFilters/CAudioParamFilterFixedAG.h"
#include "MainGraph.h"
#include "ProductSharedTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace zel::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
constexpr double kAmplitude = 0.01;      // -40 dBFS
constexpr double kRaised = 1.99526231497; // +6 dB
constexpr int32_t kBands = 3;
const char* const kBandGains = "plugin.modMain.modZDR33.eq-params.gain";
// The path's own level with every band at 0 dB, by design: the SatFN pair
// -1.06 dB (make-up gain -0.81 dB and the make-up correction -5.5 % of the
// 6 dB drive, -0.33 dB, less +0.08 dB of the bends' slope at their operating
// point) and each band's VereVuro stage -0.045 dB (knee B's arc at the bias
// point, blended by BV 0.5; type 1 has no auto gain).
constexpr double kFlatLevelDb = -1.20;

double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

class ModZDR33Level : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
    }

    // A band parameter's product default (element `band` of group 0).
    double bandDefault(const char* name, int32_t band) const
    {
        const CAudioParamDef* def =
            definition(CString::fromUtf8(std::string("audio.modMain.modZDR33.eq-params.") + name));
        EXPECT_NE(def, nullptr) << name;
        return def != nullptr ? def->getInfo().getDefaultValues().value(0, band, 0) : NAN;
    }

    // The response in dB at `freq` of band `band` designed with `gain` by the
    // generator its default mode selects in "/audio.zdrfilters", from the
    // stage coefficients the generator yields.
    double designedResponseDb(int32_t band, double gain, double freq) const
    {
        const auto* array = dynamic_cast<const CAudioFilterGenArray*>(shared->findObject(CString("audio.zdrfilters")));
        EXPECT_NE(array, nullptr);
        if (array == nullptr)
            return NAN;
        CAudioFilterGen* gen = array->getGen(int32_t(std::lround(bandDefault("mode", band))));
        EXPECT_NE(gen, nullptr);
        if (gen == nullptr)
            return NAN;
        CAudioFilterInputNames names;
        names[CString("freq")] = 0;
        names[CString("gain")] = 1;
        names[CString("bw")] = 2;
        const double values[3] = {bandDefault("freq", band), gain, bandDefault("bw", band)};
        CAudioFilterGenInputs inputs;
        inputs.names = &names;
        inputs.count = 3;
        inputs.values = values;
        CAudioFilterStageList stages;
        gen->generate(stages, inputs, nullptr, kRate);
        EXPECT_GT(stages.count(), 0);
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / kRate); // z^-1
        std::complex<double> h = 1.0;
        for (int32_t s = 0; s < stages.count(); ++s) {
            const CAudioFilterStage& stage = *stages[s];
            std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
            for (double b : stage.numerator) {
                num += b * zk;
                zk *= z1;
            }
            zk = z1;
            for (double a : stage.denominator) {
                den += a * zk;
                zk *= z1;
            }
            h *= num / den;
        }
        return decibels(std::abs(h));
    }

    // The input gain in dB the product's fixed-gain filter derives from these
    // band gains (output gain 0 dB).
    double derivedInputGainDb(const std::vector<double>& gains) const
    {
        const auto* def = dynamic_cast<const CAudioParamFilterFixedAGDef*>(
            shared->findObject(CString("audio.modMain.modZDR33.paramFilterFixedAG")));
        EXPECT_NE(def, nullptr);
        if (def == nullptr)
            return NAN;
        double db = 0.0;
        for (int32_t i = 0; i < def->getCoefficients().count() && i < int32_t(gains.size()); ++i)
            db += def->getCoefficients()[i] * decibels(gains[size_t(i)]);
        return db;
    }

    // The level in dB against the input of the left output of the main graph
    // (as zel-graph-run builds it) fed a sine at `freq`: amplitude of a least
    // squares fit of offset, cosine and sine over the last 0.25 s of 0.75 s.
    static double measuredLevelDb(const std::vector<double>& gains, double freq)
    {
        CGraphRunner runner;
        EXPECT_OK(buildMainGraph(runner, kRate, kBlock));
        std::string values;
        for (double g : gains)
            values += (values.empty() ? "" : ",") + std::to_string(g);
        EXPECT_OK(runner.setParam(kBandGains, values));

        const int64_t total = int64_t(0.75 * kRate), from = int64_t(0.5 * kRate);
        const double w = 2.0 * std::numbers::pi * freq / kRate;
        double m[3][3] = {}, v[3] = {};
        std::vector<double> in(2 * kBlock), out(2 * kBlock);
        CDenormalGuard guard;
        for (int64_t at = 0; at < total; at += kBlock) {
            for (int32_t i = 0; i < kBlock; ++i)
                in[size_t(2 * i)] = in[size_t(2 * i + 1)] = kAmplitude * std::sin(w * double(at + i));
            runner.processBlock(in.data(), out.data(), kBlock);
            for (int32_t i = 0; i < kBlock; ++i) {
                if (at + i < from)
                    continue;
                const double basis[3] = {1.0, std::cos(w * double(at + i)), std::sin(w * double(at + i))};
                for (int r = 0; r < 3; ++r) {
                    v[r] += basis[r] * out[size_t(2 * i)];
                    for (int c = 0; c < 3; ++c)
                        m[r][c] += basis[r] * basis[c];
                }
            }
        }
        // Gaussian elimination of the 3x3 normal equations.
        for (int p = 0; p < 3; ++p)
            for (int r = p + 1; r < 3; ++r) {
                const double f = m[r][p] / m[p][p];
                for (int c = p; c < 3; ++c)
                    m[r][c] -= f * m[p][c];
                v[r] -= f * v[p];
            }
        double x[3];
        for (int r = 2; r >= 0; --r) {
            double s = v[r];
            for (int c = r + 1; c < 3; ++c)
                s -= m[r][c] * x[c];
            x[r] = s / m[r][r];
        }
        return decibels(std::hypot(x[1], x[2]) / kAmplitude);
    }
};

struct BandLevelCase {
    double freq;     // Hz, the band's default frequency
    int32_t band;    // the band raised to +6 dB
    double expected; // dB against every band at 0 dB: the design's response plus the derived input gain
    double tol;      // dB
};

TEST_F(ModZDR33Level, OneBandAtPlus6dBChangesTheLevelByItsDesignAndTheDerivedInputGain)
{
    // Low shelf at its corner (+3 dB) and input gain -2.1 dB; peak at its
    // centre (+6 dB) and -2.1 dB; high shelf at its corner (+3 dB) and
    // -1.2 dB.
    const BandLevelCase cases[] = {
        {126.0, 0, 0.90, 0.2},
        {700.0, 1, 3.90, 0.2},
        {4900.0, 2, 1.80, 0.2},
    };
    for (const BandLevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz, band " << c.band);
        std::vector<double> gains(kBands, 1.0);
        gains[size_t(c.band)] = kRaised;
        const double predicted = designedResponseDb(c.band, kRaised, c.freq) + derivedInputGainDb(gains);
        EXPECT_NEAR(predicted, c.expected, 0.05) << "the design itself";
        const double flat = measuredLevelDb(std::vector<double>(kBands, 1.0), c.freq);
        EXPECT_NEAR(flat, kFlatLevelDb, 0.05);
        const double raised = measuredLevelDb(gains, c.freq);
        EXPECT_NEAR(raised - flat, predicted, c.tol) << "flat " << flat << " dB, raised " << raised << " dB";
    }
}

} // namespace
} // namespace zel::test
