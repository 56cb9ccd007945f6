// zel-filter prints the stages a generator of the product data designs and the
// response of all stages in series; the figures below are the generators'
// documented responses.

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zel::test {
namespace {

struct FilterToolCase {
    const char* args;
    int status;
    const char* expectedOut; // a line (or line start) standard output must hold
    const char* expectedErr; // a text standard error must hold ("" for none)
};

const FilterToolCase kCases[] = {
    {"ls_rbj2 126 9 1.15 48000 126", 0, "126 Hz: 4.500000 dB\n", ""},
    {"hs_rbj2 4900 9 1.15 48000 4900", 0, "4900 Hz: 4.500000 dB\n", ""},
    {"peak_magnusB_fixed 700 9 2.75 48000 700", 0, "700 Hz: 9.000000 dB\n", ""},
    {"hbf159t12 0 0 0 48000 12000", 0, "12000 Hz: -3.010300 dB\n", ""},
    {"hp1b 1 0 0 48000 1", 0, "1 Hz: -3.01", ""},
    {"firlp 11025 15 18 44100", 0, "stage 0: fir 661 taps\n", ""},
    {"rbj:7 24000.001 9 1.15 48000 100", 0, "no stage\n", ""},
    {"rbj:11 100 0 1 48000", 1, "", "Invalid filter type '11' specified."},
    {"nosuch 1 1 1 48000", 1, "", "No filter generator 'nosuch' in the product data."},
};

TEST(FilterTool, PrintsStagesAndResponsesOfTheProductGenerators)
{
    const std::string dir = std::getenv("HOME"); // the run's own temporary home
    for (const FilterToolCase& c : kCases) {
        const ToolRun run = runTool(dir, ZEL_FILTER_TOOL, c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.out.find(c.expectedOut), std::string::npos) << c.args << "\n" << run.out;
        EXPECT_NE(run.err.find(c.expectedErr), std::string::npos) << c.args << "\n" << run.err;
    }
}

} // namespace
} // namespace zel::test
