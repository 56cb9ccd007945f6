// The text view with the key focus: the caret shows and blinks, the keys
// edit, Tab moves through the tab group, and losing the focus reports the
// text (or gives the old one back after Escape).
#include "UI/Text/CTextView.h"

#include "Platform/PrivateKeyCodes.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Windows/CWindowRenderer.h"

namespace zel {

namespace {

constexpr char kCaretTimerPath[] = ".window-renderer.cursor-timer";
constexpr char kTickEvent[] = "tick";
// How long the focus survives the focus loss that opening the virtual
// keyboard's window causes.
constexpr double kVirtualKeyboardFocusGuard = 0.2;

} // namespace

// Needs both the view's own permission and the global setting. Settings that cannot be resolved
// count as no.
bool CTextView::usesVirtualKeyboard()
{
    if (!virtualKeyboardAllowed_)
        return false;
    CGlobalSettings* settings = globalSettings_.resolve();
    return settings != nullptr && settings->isShowVirtualKeyboard();
}

// The caret timer's full name, empty when the window has none.
static CString caretTimerName(CView* view)
{
    CView* root = view->getRootView() != nullptr ? view->getRootView() : view;
    CObject* timer = root->findObject(CString(kCaretTimerPath));
    return timer != nullptr ? timer->getFullName() : CString();
}

// Starts the caret and its blinking, and only prepares the virtual keyboard: the flag set here is
// acted on by handleViewAreaUpdate. The "focus" command runs last, when the view's own state is
// complete.
CError* CTextView::onFocus(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return nullptr;
    focused_ = true;
    // Kept for onBlur, which writes it back to "title" when the edit is cancelled.
    textAtFocus_ = wrapper_->getParagraph(0).text;
    const CString timer = caretTimerName(this);
    if (!timer.isEmpty())
        listenObject(timer, CString(kTickEvent), CString("cursor-timer"));
    if (CError* err = updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    // Arriving by Tab counts as a wish to select everything even when selectAllOnFocus_ is off.
    // The second argument of showCaret passes the setting alone.
    const bool selectAll = selectAllOnFocus_ || args.readBool("is-tab");
    wrapper_->showCaret(selectAll, selectAllOnFocus_);
    if (usesVirtualKeyboard()) {
        virtualKeyboardPending_ = true;
        CWindowRenderer* window = getWindow();
        CWindowSharedData* shared = getWindowSharedData();
        // The guard is a point on the window's clock, not a duration: at time 12.0 it is set to
        // 12.2.
        if (window != nullptr && shared != nullptr)
            window->setFocusGuardTime(shared->getCurrentTime() + kVirtualKeyboardFocusGuard);
        queueAreaUpdate();
    }
    if (CError* err = runCommand(CString("focus"), nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Undoes what onFocus set up, runs the "blur" command, then settles the text and reports it. The
// report is also raised for a cancelled edit, because the owner of an edit box closes the box on
// receiving it.
CError* CTextView::onBlur()
{
    if (wrapper_ == nullptr)
        return nullptr;
    if (usesVirtualKeyboard()) {
        if (CError* err = runEvent(CString("popup-toggle")))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    focused_ = false;
    wrapper_->hideCaret();
    const CString timer = caretTimerName(this);
    if (!timer.isEmpty())
        unlistenObject(timer, CString(kTickEvent));
    // Read before the commands run, since afterwards neither the view nor its wrapper can be
    // relied on.
    const bool cancelled = wrapper_->cancelled;
    // The commands and the handlers below may destroy the view.
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runCommand(CString("blur"), nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    if (!alive.isAlive())
        return nullptr;
    // A cancelled edit gives the text back. A read-only view was not edited
    // (a list's paragraphs are its items): it keeps them.
    CError* err = nullptr;
    if (!cancelled)
        err = notifyTextChanged();
    else if (!wrapper_->readOnly)
        err = setAttribute(CString("title"), textAtFocus_, true);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    // Setting the title or notifying runs further code, so both the view and its wrapper are
    // checked again before the report reads the paragraph.
    if (!alive.isAlive() || wrapper_ == nullptr)
        return nullptr;
    CAttrMap report;
    // After a cancel in an editable view the title has already been set back at this point, so the
    // paragraph is read after that step.
    report.get("text").setText(wrapper_->getParagraphCount() > 0 ? wrapper_->getParagraph(0).text : CString());
    report.get("paragraph-index").setInt(getAttrInt("paragraph-index"));
    report.get("is-cancelled").setInt(cancelled ? 1 : 0);
    if (CError* raised = raiseEvent(CString(kEditboxTextChangedEvent), report))
        return CError::add(raised, ZEL_HERE, getFullName());
    return nullptr;
}

// The order decides who gets a key: the accepted Enter, then Tab, then the list keys, and the
// editing model last.
CError* CTextView::onKeyPress(CAttrMap& args)
{
    if (wrapper_ == nullptr)
        return nullptr;
    const bool command = args.readBool("is-ctrl");
    const bool shift = args.readBool("is-shift");
    const int32_t code = args.readInt("keycode");
    // Comes before handleListKey, so a list with acceptEnter_ set gives the focus up on Return
    // instead of choosing a row.
    if (acceptEnter_ && code == PrivateKey::kEnter) {
        if (CError* err = requestKeyFocus(CString(), false))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    // Tab with Ctrl is not a move through the group and goes on to the list and editing code.
    if (code == PrivateKey::kTab && !command) {
        if (CError* err = focusNextInTabGroup(shift))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    bool handled = false;
    if (CError* err = handleListKey(code, handled))
        return CError::add(err, ZEL_HERE, getFullName());
    if (handled)
        return nullptr;
    bool leave = false;
    wrapper_->handleEditKey(code, command, shift, leave);
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    if (!leave)
        return nullptr;
    // Ends the guard that onFocus may have set for the virtual keyboard, so that it does not hold
    // the focus against this deliberate release.
    if (CWindowRenderer* window = getWindow())
        window->setFocusGuardTime(0.0);
    if (CError* err = releaseFocus())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Finds the owner in its tab group's list and walks from there to the next view that can take the
// focus. A missing list, fewer than two members or an owner not listed leaves the focus where it
// is.
CError* CTextView::focusNextInTabGroup(bool backwards)
{
    // Inside an edit box the view to look for in the group is the one being edited, whose name
    // createEditBox passed down. Without a findable owner the view stands for itself.
    const CString& ownerName = getAttrString("temp-editbox-owner");
    CTextView* owner = ownerName.isEmpty() ? nullptr : dynamic_cast<CTextView*>(findObject(ownerName));
    if (owner == nullptr)
        owner = this;
    CView* ownerRoot = owner->getRootView() != nullptr ? owner->getRootView() : owner;
    const CString& listPath = owner->getTabGroupList();
    CValueList* list = listPath.isEmpty() ? nullptr : dynamic_cast<CValueList*>(ownerRoot->findObject(listPath));
    if (list == nullptr)
        return nullptr;
    const CStringArray& members = list->getShownItems();
    const int32_t n = members.count();
    if (n < 2)
        return nullptr;
    int32_t k = -1;
    for (int32_t i = 0; i < n && k < 0; ++i) {
        if (members[i] == owner->getFullName())
            k = i;
    }
    if (k < 0)
        return nullptr;
    const int32_t step = backwards ? -1 : 1;
    CView* next = nullptr;
    for (int32_t tries = 0; tries < 2 * n && next == nullptr; ++tries) {
        // Adding n keeps the remainder from going negative: with three members, one step back from
        // 0 gives (0 - 1 + 3) % 3 = 2. The limit of 2 * n tries ends the walk when no member
        // qualifies.
        k = (k + step + n) % n;
        auto* candidate = dynamic_cast<CView*>(findObject(members[k]));
        if (candidate != nullptr && candidate != owner && candidate != this && candidate->isEffectivelyVisible() &&
            !candidate->isDisabledInTree())
            next = candidate;
    }
    if (next == nullptr)
        return nullptr;
    auto* text = dynamic_cast<CTextView*>(next);
    // A view edited by clicks is read through an edit box, so its edit is started at paragraph 0
    // instead of giving it the focus directly.
    CError* err = text != nullptr && (text->editOnDoubleClick_ || text->editOnSingleClick_)
            ? text->startParagraphEdit(0, true)
            : requestKeyFocus(next->getFullName(), true);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
