#pragma once
// Checks a failure by the start of its message and of its last location
// line, then releases it.

#include "Core/CError.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::test {

inline void expectFailure(CError* e, const std::string& messageStart, const std::string& lastLocationStart)
{
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message().toStdString().rfind(messageStart, 0), 0u) << e->message().toStdString();
    EXPECT_EQ(e->lines[e->lines.count() - 1].toStdString().rfind(lastLocationStart, 0), 0u);
    CError::release(e);
}

} // namespace zel::test
