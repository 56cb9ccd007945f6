// CView: popups. A view toggles its popups ("popup-toggle"), learns of a new
// popup from the window opener ("popup-created"), hands a popup's answer on
// ("popup-result") and shows errors in the error popup.
//
// Two kinds of bookkeeping: a local popup per view (localPopupName_), and
// popups by window tag in the map of the chain's original opener (the root
// view of the top-level window of a popup chain).

#include "Core/CAttrValue.h"
#include "Core/CLog.h"
#include "Platform/CPlatformUI.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

constexpr char kCloseWindowEvent[] = "close-window";
constexpr char kPopupToggleEvent[] = "popup-toggle";
constexpr char kPopupResultEvent[] = "popup-result";
constexpr char kAlwaysClose[] = "is-popup-toggle-always-close";
constexpr char kAlwaysCreate[] = "is-popup-toggle-always-create";
constexpr char kDoShowError[] = "do-showerror";
constexpr char kManualCoords[] = "is-manual-coords";
constexpr char kSameWidth[] = "is-same-width";
constexpr char kShiftX[] = "shift-x";
constexpr char kShiftY[] = "shift-y";
constexpr char kWidthModif[] = "width-modif";
constexpr char kSource[] = "source";
// Opened from the chain's original opener rather than from the toggling view.
constexpr char kSpectrumEditorTag[] = "ui:spectrum-editor";
constexpr char kLoopLine[] = "Infinite loop caused by popup-result-target";

// Arguments that do not convert count as false or 0.

// An open window of the editor's own (not a menu or helper) that another
// window covers comes forward; true when it did (the toggle then leaves it
// open).
bool broughtForward(CObject* popup)
{
    auto* window = dynamic_cast<CWindowRenderer*>(popup);
    if (window == nullptr || window->isMenuWindow() || window->isHelperWindow() || window->isClosing() ||
        window->getNativeWindow() == kNoView)
        return false;
    CPlatformUI& ui = CPlatformUI::instance();
    if (!ui.isObscured(window->getNativeWindow()))
        return false;
    ui.activate(window->getNativeWindow());
    return true;
}

} // namespace

CView* CView::findChainTop(CView* root)
{
    // A popup's root view lies under the view that opened it: follow the
    // openers' windows out to the top-level window.
    CView* top = root;
    for (;;) {
        CWindowRenderer* opener = CWindowRenderer::findWindowOf(dynamic_cast<CView*>(top->getParent()));
        if (opener == nullptr || opener->getRootView() == nullptr || opener->getRootView() == top)
            return top;
        top = opener->getRootView();
    }
}

CView* CView::findOriginalOpener() const
{
    if (getWindow() == nullptr || rootView_ == nullptr)
        return nullptr;
    return findChainTop(rootView_);
}

void CView::setLocalPopupName(const CString* name)
{
    delete localPopupName_;
    localPopupName_ = name != nullptr && !name->isEmpty() ? new CString(*name) : nullptr;
}

CError* CView::onPopupClosed()
{
    return nullptr;
}

CError* CView::toggleLocalPopup(CAttrMap& args, CString& previous, bool& handled)
{
    handled = false;
    if (localPopupName_ == nullptr)
        return nullptr;
    const bool alwaysClose = args.readBool(kAlwaysClose);
    CObject* popup = findObject(*localPopupName_);
    if (popup == nullptr) {
        // Closed from elsewhere.
        setLocalPopupName(nullptr);
        handled = alwaysClose;
        return nullptr;
    }
    const bool alwaysCreate = args.readBool(kAlwaysCreate);
    if (!alwaysClose && !alwaysCreate && broughtForward(popup)) {
        handled = true;
        return nullptr;
    }
    previous = popup->getFullName();
    if (CError* err = popup->runEvent(CString(kCloseWindowEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (alwaysCreate && !alwaysClose)
        return nullptr;
    setLocalPopupName(nullptr);
    handled = true;
    return nullptr;
}

CError* CView::toggleTaggedPopup(const CString& tag, CAttrMap& args, CString& previous, bool& handled)
{
    handled = false;
    CView* opener = findOriginalOpener();
    const CString* name = opener != nullptr ? opener->getPopupWindows().lookup(tag) : nullptr;
    auto* popup = name != nullptr ? dynamic_cast<CWindowRenderer*>(findObject(*name)) : nullptr;
    if (popup == nullptr)
        return nullptr;
    if (!args.readBool(kAlwaysClose) && !args.readBool(kAlwaysCreate) && broughtForward(popup)) {
        handled = true;
        return nullptr;
    }
    previous = popup->getFullName();
    if (CError* err = popup->runEvent(CString(kCloseWindowEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    handled = !args.readBool(kAlwaysCreate);
    return nullptr;
}

void CView::buildPopupArgs(CAttrMap& args, CWindowRenderer& window, CAttrMap& popupArgs) const
{
    popupArgs = args;
    for (const char* name : {kDoShowError, kManualCoords, kSameWidth, kShiftX, kShiftY, "tag", kWidthModif})
        popupArgs.remove(CString(name));
    popupArgs.get("opener").setText(getFullName());

    const double scale = getPixelScale();
    const CViewRect& frame = getPlacedRect();
    const double shiftX = args.readDouble(kShiftX) * scale;
    const double shiftY = args.readDouble(kShiftY) * scale;
    double x = shiftX;
    double y = shiftY;
    if (args.readBool(kManualCoords)) {
        popupArgs.get(kManualCoords).setInt(1);
    } else {
        // Just below the view.
        x += frame.x;
        y += frame.y + frame.height;
    }
    const CViewArea* area = getArea();
    const double toPoints = area != nullptr && area->backingFactor() > 0.0 ? 1.0 / area->backingFactor() : 1.0;
    // The window's place on the screen as it is now ("update-window-origin"
    // does the same): nothing else writes "actual-x" and "actual-y" of an
    // embedded main window, whose place the host decides.
    if (CError* err = window.updateActualPos(false))
        CError::logAndRelease(err);
    popupArgs.get("window-x").setDouble(window.getAttrDouble(CString("actual-x")) + x * toPoints);
    popupArgs.get("window-y").setDouble(window.getAttrDouble(CString("actual-y")) + y * toPoints);

    if (args.readBool(kSameWidth))
        popupArgs.get("popup-width").setDouble((args.readDouble(kWidthModif) * scale + frame.width) / scale);
    else
        popupArgs.get("popup-width").setText("compact");
}

CError* CView::onPopupToggle(CAttrMap& args)
{
    CString previous;
    bool handled = false;
    if (CError* err = toggleLocalPopup(args, previous, handled))
        return CError::add(err, ZEL_HERE, getFullName());
    if (handled)
        return nullptr;
    const CString tag = args.readText("popup-tag");
    if (tag.isEmpty())
        return nullptr;
    if (CError* err = toggleTaggedPopup(tag, args, previous, handled))
        return CError::add(err, ZEL_HERE, getFullName());
    if (handled)
        return nullptr;
    CWindowRenderer* window = getWindow();
    if (window == nullptr || windowSharedData_ == nullptr)
        return nullptr;
    const bool doShowError = args.readBool(kDoShowError);

    CAttrMap popupArgs;
    buildPopupArgs(args, *window, popupArgs);
    popupArgs.get("window-tag").setText(tag);

    const uint32_t number = windowSharedData_->nextPopup();
    const CString name((std::string("popup-") + std::to_string(number)).c_str());
    // Without an original opener the spectrum editor opens from this view.
    const CView* opener = this;
    if (tag == CString(kSpectrumEditorTag)) {
        if (CView* first = findOriginalOpener())
            opener = first;
    }
    if (CError* err =
            windowSharedData_->openWindow(opener->getFullName(), tag, name, popupArgs, previous, doShowError))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::onPopupCreated(CAttrMap& args)
{
    const CString name = args.readText("window");
    if (args.readBool("is-local-popup")) {
        setLocalPopupName(&name);
        return nullptr;
    }
    if (CView* opener = findOriginalOpener())
        opener->getPopupWindows().findOrInsert(args.readText("window-tag"))->value = name;
    return nullptr;
}

CError* CView::onPopupResult(CAttrMap& args)
{
    CAttrValue* source = args.findValue(kSource);
    // A result that comes back to a view that is forwarding it (or that names
    // this view as its sender) would go round for ever.
    if (forwardingPopupResult_ || (source != nullptr && source->getString() == getFullName())) {
        logWithName(kLoopLine);
        return nullptr;
    }
    if (CError* err = runCommand(CString(kPopupResultEvent), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    const CString targetName = getAttrString(CString("popup-result-target"));
    CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName);
    if (target != nullptr) {
        CAttrMap forwarded = args;
        forwarded.get(kSource).setText(getFullName());
        forwardingPopupResult_ = true;
        CError* err = target->runEvent(CString(kPopupResultEvent), forwarded);
        forwardingPopupResult_ = false;
        if (err != nullptr)
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = runOnWindow("popup-close"))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CView::showErrorMessage(CError* error, const CString& title, bool showCopyButton)
{
    CString text;
    if (!CError::extractText(error, text, false))
        return false;
    showErrorPopup(text, title, showCopyButton);
    return true;
}

void CView::showErrorPopup(const CString& message, const CString& title, bool showCopyButton, bool takesKeys)
{
    CAttrMap args;
    args.get(kDoShowError).setInt(0);
    args.get(kAlwaysCreate).setInt(1);
    // A view that names no error window of its own opens the standard one.
    const CString tag = getAttrString(CString("win-error-message-tag"));
    args.get("popup-tag").setText(tag.isEmpty() ? CString(CWinErrorMessage::kTag) : tag);
    if (!title.isEmpty())
        args.get("title").setText(title.trim());
    args.get("is-copy-to-clipboard-hidden").setInt(showCopyButton ? 0 : 1);
    args.get("title-message").setText(message.trim());
    args.get("owner-window").setText(rootView_ != nullptr ? rootView_->getFullName() : getFullName());
    if (!takesKeys)
        args.get(CWindowRenderer::kOpensQuietly).setInt(1);
    if (CError* err = runEvent(CString(kPopupToggleEvent), args))
        CError::logAndRelease(err);
}

} // namespace zel
