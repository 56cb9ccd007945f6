/*
 * Stands in as the log console for its lifetime; nested captures must end in reverse order.
 */
#include "support/LogCapture.h"

namespace zel::test {

LogCapture::LogCapture() : previous_(logConsole())
{
    setLogConsole(this);
}

LogCapture::~LogCapture()
{
    setLogConsole(previous_);
}

void LogCapture::clear()
{
    texts.clear();
}

void LogCapture::write(const CString& text)
{
    texts.push_back(text.toStdString());
}

} // namespace zel::test
