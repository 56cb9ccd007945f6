/*
 * Judges a returned error record for GoogleTest, where a null record means that the tested call
 * succeeded. The three checks own the record they are given: they copy what they compare or print
 * out of it first and release it last. errorText only reads the record and leaves it to its
 * caller.
 */
#include "support/ZelTest.h"

namespace zel::test {

std::string errorText(const CError* e)
{
    return e == nullptr ? std::string("(no error)") : CError::getText(e).toStdString();
}

::testing::AssertionResult isOk(const char* exprText, CError* e)
{
    if (e == nullptr)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure() << exprText << " failed:\n" << errorText(e);
    CError::release(e);
    return r;
}

::testing::AssertionResult isError(const char* exprText, const char*, CError* e, const std::string& message)
{
    if (e == nullptr)
        return ::testing::AssertionFailure() << exprText << " succeeded; expected the error \"" << message << "\"";
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    if (e->message().toStdString() != message)
        r = ::testing::AssertionFailure()
            << exprText << " failed with another message.\n  expected: " << message << "\n  record:\n"
            << errorText(e);
    CError::release(e);
    return r;
}

::testing::AssertionResult isErrorWithPrefix(const char* exprText, const char*, const char*, CError* e,
                                             const std::string& messageStart, const std::string& lastLocationStart)
{
    if (e == nullptr)
        return ::testing::AssertionFailure()
            << exprText << " succeeded; expected an error starting \"" << messageStart << "\"";
    const std::string message = e->message().toStdString();
    // A record with a single line has no location, so this stays empty and then matches only an
    // empty expected start.
    const std::string lastLocation = e->lines.count() > 1 ? e->lines[e->lines.count() - 1].toStdString() : "";
    ::testing::AssertionResult r = ::testing::AssertionSuccess();
    // rfind from position 0 can match only at the very start: "Unable to open" fits "Unable to
    // open file" but not "Error: Unable to open".
    if (message.rfind(messageStart, 0) != 0 || lastLocation.rfind(lastLocationStart, 0) != 0)
        r = ::testing::AssertionFailure()
            << exprText << " failed otherwise.\n  expected a message starting: " << messageStart
            << "\n  and a last location starting: " << lastLocationStart << "\n  record:\n"
            << errorText(e);
    CError::release(e);
    return r;
}

} // namespace zel::test
