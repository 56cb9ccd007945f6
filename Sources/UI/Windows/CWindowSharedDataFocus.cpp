// Who holds the editor's key focus.

#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

CError* CWindowSharedData::setKeyFocus(CView* view)
{
    CWindowRenderer* window = view != nullptr ? CWindowRenderer::findWindowOf(view) : nullptr;
    keyFocusView_ = view != nullptr ? view->getFullName() : CString();
    keyFocusWindow_ = window != nullptr ? window->getFullName() : CString();
    return nullptr;
}

} // namespace zel
