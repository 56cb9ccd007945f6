#pragma once
// What every test suite shares: GoogleTest printers for the framework's types
// and assertions for calls that return an error record.
//
//   ASSERT_OK(stream.read(...));             // fails with the record's whole text
//   EXPECT_ERROR(load(data), "Unsupported data set version 2.");
//
// Both take ownership of the record and always release it. EXPECT_ERROR
// compares the record's message (its first line) with the text exactly.

#include "Core/CError.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zel {

// Lets assertions on CString print the text itself.
inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

} // namespace zel

namespace zel::test {

// The whole record (message and location lines), for failure messages.
inline std::string errorText(const CError* e)
{
    return e == nullptr ? std::string("(no error)") : CError::getText(e).toStdString();
}

inline ::testing::AssertionResult isOk(const char* exprText, CError* e)
{
    if (e == nullptr)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure()
                                   << exprText << " failed:\n" << errorText(e);
    CError::release(e);
    return r;
}

inline ::testing::AssertionResult isError(const char* exprText, const char*, CError* e, const std::string& message)
{
    if (e == nullptr)
        return ::testing::AssertionFailure() << exprText << " succeeded; expected the error \"" << message << "\"";
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    if (e->message().toStdString() != message)
        r = ::testing::AssertionFailure() << exprText << " failed with another message.\n  expected: " << message
                                          << "\n  record:\n" << errorText(e);
    CError::release(e);
    return r;
}

} // namespace zel::test

#define ASSERT_OK(expr) ASSERT_PRED_FORMAT1(::zel::test::isOk, (expr))
#define EXPECT_OK(expr) EXPECT_PRED_FORMAT1(::zel::test::isOk, (expr))
#define EXPECT_ERROR(expr, message) EXPECT_PRED_FORMAT2(::zel::test::isError, (expr), std::string(message))
#define ASSERT_ERROR(expr, message) ASSERT_PRED_FORMAT2(::zel::test::isError, (expr), std::string(message))
