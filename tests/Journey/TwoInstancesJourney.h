#pragma once
// Two instances of the effect in one host process, each with its editor in a
// host window of its own (the second's below the first's, on the first's
// desktop and run loop), opened for every test and closed after it.

#include "Journey/JourneyHarness.h"

#include <memory>
#include <string>

namespace zel::test::journey {

class TwoInstancesJourney : public ::testing::Test {
protected:
    struct CInstance {
        CJourneyHost host;
        std::unique_ptr<CJourneyEditor> editor = std::make_unique<CJourneyEditor>(currentPass());
        std::string manager, settings; // the open windows' paths
    };

    void SetUp() override
    {
        std::string error;
        if (!first_.host.open(error) || !first_.editor->open(first_.host, 1.0, error)) {
            if (currentPass() == Pass::X11 && error.find("display") != std::string::npos)
                GTEST_SKIP() << error;
            FAIL() << "the first editor did not open: " << error;
        }
        ASSERT_TRUE(second_.host.open(error) && second_.editor->openBeside(*first_.editor, second_.host, error))
            << "the second editor did not open: " << error;
    }
    void TearDown() override
    {
        // The second shares the first's desktop: it goes first.
        second_.editor->close();
        first_.editor->close();
    }

    CInstance first_, second_;
};

} // namespace zel::test::journey
