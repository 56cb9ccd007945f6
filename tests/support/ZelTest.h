#pragma once
// What every test suite shares: GoogleTest printers for the framework's types
// and assertions for calls that return an error record.
//
//   ASSERT_OK(stream.read(...));             // fails with the record's whole text
//   EXPECT_ERROR(load(data), "Unsupported data set version 2.");
//   EXPECT_ANY_ERROR(file.open(missing));    // fails, whatever the message
//   EXPECT_ERROR_PREFIX(open(name), "Unable to open file 'x' for reading (error ", "Core/CFile( ");
//
// All of them take ownership of the record and always release it.
// EXPECT_ERROR compares the record's message (its first line) with the text
// exactly; EXPECT_ERROR_PREFIX, for messages that end in what a test cannot
// know (a system error text), compares the start of the message and of the
// last location line (the outermost layer that passed the record on).

#include "Core/CError.h"
#include "Core/CString.h"
#include "Platform/PlatformUITypes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zel {

// Lets assertions on CString print the text itself.
inline void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const CUIPoint& p, std::ostream* os)
{
    *os << '(' << p.x << ", " << p.y << ')';
}

} // namespace zel

namespace zel::test {

// A string's text as the standard library's, for comparisons and messages.
inline std::string str(const CString& s)
{
    return s.toStdString();
}

// The whole record (message and location lines), for failure messages.
std::string errorText(const CError* e);

::testing::AssertionResult isOk(const char* exprText, CError* e);

::testing::AssertionResult isError(const char* exprText, const char*, CError* e, const std::string& message);

inline ::testing::AssertionResult isAnyError(const char* exprText, CError* e)
{
    if (e == nullptr)
        return ::testing::AssertionFailure() << exprText << " succeeded; expected an error";
    CError::release(e);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult isErrorWithPrefix(const char* exprText, const char*, const char*, CError* e,
                                             const std::string& messageStart, const std::string& lastLocationStart);

// The message of a record ("" for success), releasing the record; for
// checks on part of a message.
inline std::string takeMessage(CError* e)
{
    if (e == nullptr)
        return std::string();
    std::string message = e->message().toStdString();
    CError::release(e);
    return message;
}

} // namespace zel::test

#define ASSERT_OK(expr) ASSERT_PRED_FORMAT1(::zel::test::isOk, (expr))
#define EXPECT_OK(expr) EXPECT_PRED_FORMAT1(::zel::test::isOk, (expr))
#define EXPECT_ERROR(expr, message) EXPECT_PRED_FORMAT2(::zel::test::isError, (expr), std::string(message))
#define ASSERT_ERROR(expr, message) ASSERT_PRED_FORMAT2(::zel::test::isError, (expr), std::string(message))
#define EXPECT_ANY_ERROR(expr) EXPECT_PRED_FORMAT1(::zel::test::isAnyError, (expr))
#define ASSERT_ANY_ERROR(expr) ASSERT_PRED_FORMAT1(::zel::test::isAnyError, (expr))
#define EXPECT_ERROR_PREFIX(expr, messageStart, lastLocationStart)                                                     \
    EXPECT_PRED_FORMAT3(::zel::test::isErrorWithPrefix, (expr), std::string(messageStart),                             \
                        std::string(lastLocationStart))
