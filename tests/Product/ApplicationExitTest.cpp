// The application's teardown steps: a full table refuses a step with an
// error, and the product's start-up registers every step its process will
// need, none at a later first use. Each case runs in a child process whose
// application is started afresh.

#include "ZdrProduct.h"

#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CSharedBankRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zel;

namespace {

int gHandlersRun = 0;
void countRun()
{
    ++gHandlersRun;
}

// The application started anew in this (child) process.
void restartApplication()
{
    CApplication::staticExit();
    CApplication::staticInit(productDefinition());
}

TEST(ApplicationExit, AFullTableRefusesAHandlerWithAnError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            restartApplication();
            const int started = CApplication::exitHandlerCount();
            int added = 0;
            while (CApplication::exitHandlerCount() < CApplication::kMaxExitHandlers) {
                if (CError* error = CApplication::addExitHandler(countRun)) {
                    std::fprintf(stderr, "refused below the limit: %s\n", CError::getText(error).toStdString().c_str());
                    std::_Exit(1);
                }
                ++added;
            }
            CError* full = CApplication::addExitHandler(countRun);
            if (full == nullptr) {
                std::fprintf(stderr, "a handler past %d was taken without an error\n", CApplication::kMaxExitHandlers);
                std::_Exit(2);
            }
            std::fprintf(stderr, "%s", CError::getText(full).toStdString().c_str());
            CError::release(full);
            if (CApplication::exitHandlerCount() != CApplication::kMaxExitHandlers)
                std::_Exit(3);
            CApplication::staticExit();
            std::fprintf(stderr, "%d of %d run\n", gHandlersRun, added);
            std::_Exit(gHandlersRun == added && started > 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "full");
}

// The decoded bank records are given back by a step the start-up
// registered: decoding one registers nothing more.
TEST(ApplicationExit, DecodingABankRecordRegistersNoTeardownStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            restartApplication();
            CAudioPresetBankList list;
            list.addBank()->name = CString("Mine");
            CWriteSeqBuffer out;
            CBuffer bytes;
            if (CError* error = list.write(out)) {
                CError::release(error);
                std::_Exit(1);
            }
            out.detachData(bytes);
            const CString name("exit-test-banks");
            CAppData::local()->writeData(name, bytes, nullptr, CAppData::kTypePresetList);

            const int before = CApplication::exitHandlerCount();
            CSharedBankList banks;
            CSharedBankRecord::Result result = CSharedBankRecord::Result::Missing;
            CError::release(CSharedBankRecord::read(CAppData::local(), name, true, banks, result));
            if (result != CSharedBankRecord::Result::Read || banks.count() != 1)
                std::_Exit(2);
            const int after = CApplication::exitHandlerCount();
            std::fprintf(stderr, "handlers: %d before the first decode, %d after\n", before, after);
            CApplication::staticExit();
            std::_Exit(after == before ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "handlers");
}

} // namespace
