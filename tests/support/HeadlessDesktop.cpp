/*
 * Swaps the fixture's own loop, interface and clipboard in as the process-wide instances and puts
 * the earlier ones back at its end.
 */
#include "support/HeadlessDesktop.h"

namespace zel::test {

HeadlessDesktop::HeadlessDesktop()
{
    previousLoop_ = CMainLoop::setInstance(&loop);
    previousUI_ = CPlatformUI::setInstance(&ui);
    previousClipboard_ = CClipboard::setInstance(&clipboard);
}

HeadlessDesktop::~HeadlessDesktop()
{
    // Restored before the members are destroyed, which happens after this body.
    CClipboard::setInstance(previousClipboard_);
    CPlatformUI::setInstance(previousUI_);
    CMainLoop::setInstance(previousLoop_);
}

std::string HeadlessDesktop::clipboardText()
{
    std::string text;
    clipboard.getText(text);
    return text;
}

} // namespace zel::test
