// The headless backend's injected input, cursor, keyboard, dialogs and web addresses.

#include "Platform/CHeadlessPlatformUI.h"

#include "Platform/CMainLoop.h"

#include <algorithm>

namespace zel {

// Turns scripted pointer, key, drop, dialog and web address calls into the client callbacks a real
// desktop would deliver. Pointer calls store the position in pointer_, pick a target through
// windowAt, which takes the topmost visible window, and deliver with sendPointer. The first press
// sets grab_, which then receives the drags and releases until no button is down; hover_ stays
// frozen meanwhile. Keys go to a captured view, then the key view, then the topmost window able to
// take them. Dialog answers are queued beforehand and used up in order as dialogs open.
ViewHandle CHeadlessPlatformUI::windowAt(const CUIPoint& global) const
{
    for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it) {
        const CWindow* window = find(*it);
        if (window != nullptr && window->visible && !window->minimised && window->frame.contains(global))
            return *it;
    }
    return kNoView;
}

void CHeadlessPlatformUI::sendPointer(ViewHandle target, PointerAction action, PointerButton button,
                                      uint32_t clickCount)
{
    CWindow* window = find(target);
    if (window == nullptr || window->client == nullptr)
        return;
    CPointerEvent event;
    event.action = action;
    event.global = pointer_;
    // Relative to the window's frame: with the frame at (100, 50) and the pointer at (130, 70)
    // this is (30, 20). During a grab the pointer may be outside, so values can be negative or
    // exceed the frame's size.
    event.where = CUIPoint{pointer_.x - window->frame.x, pointer_.y - window->frame.y};
    event.button = button;
    event.clickCount = std::max<uint32_t>(1, clickCount);
    event.modifiers = modifiers_;
    window->client->onPointer(event);
}

// The window under the pointer changed (a move, or a window came or went):
// the one left gets an Exit. Nothing changes while a grab holds.
void CHeadlessPlatformUI::updateHover()
{
    if (grab_ != kNoView)
        return;
    ViewHandle under = windowAt(pointer_);
    if (under == hover_)
        return;
    ViewHandle left = hover_;
    // Stored before the Exit is sent, so a client that causes another updateHover from its
    // callback does not get a second Exit.
    hover_ = under;
    sendPointer(left, PointerAction::Exit, PointerButton::Left, 1);
}

void CHeadlessPlatformUI::movePointer(const CUIPoint& to)
{
    pointer_ = to;
    if (grab_ != kNoView) {
        sendPointer(grab_, PointerAction::Drag, PointerButton::Left, 1);
        return;
    }
    updateHover();
    sendPointer(hover_, PointerAction::Move, PointerButton::Left, 1);
}

ViewHandle CHeadlessPlatformUI::menuHoldingPointer() const
{
    // Handles only grow: the largest is the newest.
    ViewHandle newest = kNoView;
    // The last match wins, which gives the newest menu only as long as windows_ iterates in
    // ascending handle order.
    for (const auto& [id, window] : windows_)
        if (window->menu && window->visible && !window->minimised)
            newest = window->handle;
    return newest;
}

void CHeadlessPlatformUI::press(PointerButton button, uint32_t clickCount)
{
    const uint32_t bit = 1u << unsigned(button);
    swallowedButtons_ &= ~bit;
    // Only the first button down picks a window. A further button pressed during a grab goes to
    // the grabbed window, with no menu check and no raising.
    if (grab_ == kNoView) {
        // Outside the application's windows, a menu's grab takes the press.
        const ViewHandle menu = menuHoldingPointer();
        const CWindow* under = find(windowAt(pointer_));
        if (menu != kNoView && (under == nullptr || under->client == nullptr)) {
            // Remembers that the menu took this press, so the matching release is dropped too and
            // no client sees a Release without its Press.
            swallowedButtons_ |= bit;
            if (CWindow* window = find(menu); window->client != nullptr)
                window->client->onPressOutside();
            return;
        }
        grab_ = windowAt(pointer_);
        // A window manager raises the top-level pressed on and focuses it.
        const CWindow* pressed = wmStacking_ ? find(grab_) : nullptr;
        // An attached view has its host raised, which lifts the view along with it and leaves the
        // key view alone; activate also moves the key focus. Both happen before the client gets
        // the Press.
        if (pressed != nullptr && pressed->kind != WindowKind::Popup) {
            if (pressed->host != kNoView)
                raise(pressed->host);
            else
                activate(grab_);
        }
    }
    buttons_ |= 1u << unsigned(button);
    sendPointer(grab_, PointerAction::Press, button, clickCount);
}

void CHeadlessPlatformUI::release(PointerButton button, uint32_t clickCount)
{
    if ((swallowedButtons_ & (1u << unsigned(button))) != 0) {
        swallowedButtons_ &= ~(1u << unsigned(button));
        updateHover();
        return;
    }
    buttons_ &= ~(1u << unsigned(button));
    // Chosen before the grab is cleared, so the window that got the Press also gets the last
    // Release, even with the pointer elsewhere. Pressing in A and releasing over B sends A the
    // Release, then an Exit from updateHover.
    ViewHandle target = grab_ != kNoView ? grab_ : windowAt(pointer_);
    if (buttons_ == 0)
        grab_ = kNoView;
    sendPointer(target, PointerAction::Release, button, clickCount);
    updateHover();
}

void CHeadlessPlatformUI::click(const CUIPoint& at, PointerButton button, uint32_t clickCount)
{
    movePointer(at);
    press(button, clickCount);
    release(button, clickCount);
}

void CHeadlessPlatformUI::drag(const CUIPoint& from, const CUIPoint& to, int steps, PointerButton button)
{
    movePointer(from);
    press(button);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Runs from 1/steps to exactly 1, so the last move lands on `to`: x from 0 to 10 in 4
        // steps gives 2.5, 5, 7.5 and 10.
        double t = double(i) / steps;
        movePointer(CUIPoint{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release(button);
}

void CHeadlessPlatformUI::wheel(double dx, double dy)
{
    ViewHandle target = grab_ != kNoView ? grab_ : windowAt(pointer_);
    CWindow* window = find(target);
    if (window == nullptr || window->client == nullptr)
        return;
    CPointerEvent event;
    event.action = PointerAction::Wheel;
    event.global = pointer_;
    event.where = CUIPoint{pointer_.x - window->frame.x, pointer_.y - window->frame.y};
    event.modifiers = modifiers_;
    event.wheelX = dx;
    event.wheelY = dy;
    window->client->onPointer(event);
}

void CHeadlessPlatformUI::captureKeys(ViewHandle view)
{
    // An unknown handle ends the capture, and keys go by the key view again.
    captured_ = find(view) != nullptr ? view : kNoView;
}

void CHeadlessPlatformUI::sendKey(const CKeyEvent& event)
{
    ViewHandle target = captured_ != kNoView ? captured_ : keyView_;
    if (target == kNoView)
        for (auto it = zOrder_.rbegin(); it != zOrder_.rend() && target == kNoView; ++it)
            if (isVisible(*it) && canBecomeKey(*it) && find(*it)->client != nullptr)
                target = *it;
    CWindow* window = find(target);
    // Only a key that a client declined is recorded for the host; one that found no client is not.
    if (window != nullptr && window->client != nullptr && !window->client->onKey(event))
        keysToHost_.push_back(event);
}

void CHeadlessPlatformUI::key(char32_t character, uint32_t privateCode)
{
    CKeyEvent event;
    event.character = character;
    event.privateCode = privateCode;
    event.modifiers = modifiers_;
    sendKey(event);
    event.action = CKeyEvent::Action::Up;
    // The target is looked up afresh, so if the first event moved the focus, the Up goes to the
    // new target.
    sendKey(event);
}

void CHeadlessPlatformUI::typeText(const std::string& utf8)
{
    // Well-formed UTF-8 is the caller's: the tests type their own literals.
    for (size_t i = 0; i < utf8.size();) {
        auto lead = uint8_t(utf8[i]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // Keeps the payload bits of the lead byte; each following byte adds six. E2 82 AC has
        // extra 2 and mask 0x0F, so c goes 0x2, 0x82, 0x20AC.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            c = (c << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        i += size_t(extra) + 1;
        key(c);
    }
}

bool CHeadlessPlatformUI::dropFiles(const std::vector<std::string>& paths, const CUIPoint& at)
{
    pointer_ = at;
    updateHover();
    // Looked up after updateHover, whose Exit callback may have changed the windows.
    CWindow* window = find(windowAt(at));
    if (window == nullptr || window->client == nullptr || !window->acceptsFileDrops)
        return false;
    window->client->onDropFiles(paths, CUIPoint{at.x - window->frame.x, at.y - window->frame.y});
    return true;
}

void CHeadlessPlatformUI::warpPointer(const CUIPoint& where)
{
    warps_.push_back(where);
    // No event is sent and hover_ is not updated; the next movePointer does both.
    pointer_ = where;
}

void CHeadlessPlatformUI::hideCursor()
{
    ++hideDepth_;
    ++hideCalls_;
}

void CHeadlessPlatformUI::showCursor()
{
    // Stops at zero, so a surplus show cannot cancel a later hide.
    hideDepth_ = std::max(0, hideDepth_ - 1);
}

void CHeadlessPlatformUI::queueFileDialogAnswer(std::vector<std::string> paths)
{
    dialogAnswers_.push_back(CFileDialogResult{false, std::move(paths), {}});
}

void CHeadlessPlatformUI::queueFileDialogCancel()
{
    // A default result is the cancel, the same one openFileDialog gives when no answer is queued.
    dialogAnswers_.push_back(CFileDialogResult{});
}

void CHeadlessPlatformUI::openFileDialog(const CFileDialogRequest& request, FileDialogDone done)
{
    dialogRequests_.push_back(request);
    CFileDialogResult answer;
    if (!dialogAnswers_.empty()) {
        answer = std::move(dialogAnswers_.front());
        dialogAnswers_.pop_front();
    }
    // The answer is already taken from the queue here, so one queued while the dialog is held goes
    // to a later dialog.
    if (holdDialogs_)
        heldDialogs_.emplace_back(std::move(done), std::move(answer));
    else
        dialogCompletion_.post(std::move(done), std::move(answer));
}

void CHeadlessPlatformUI::holdFileDialogs()
{
    holdDialogs_ = true;
}

void CHeadlessPlatformUI::releaseFileDialogs()
{
    holdDialogs_ = false;
    for (auto& [done, answer] : heldDialogs_)
        dialogCompletion_.post(std::move(done), std::move(answer));
    heldDialogs_.clear();
}

void CHeadlessPlatformUI::queueFileDialogUnavailable(std::string notice)
{
    CFileDialogResult answer;
    answer.notice = std::move(notice);
    dialogAnswers_.push_back(std::move(answer));
}

void CHeadlessPlatformUI::closeFileDialogs()
{
    // Held callbacks are discarded without being called. holdDialogs_ and the queued answers stay
    // as they are.
    heldDialogs_.clear();
    dialogCompletion_.dropAll();
    ++dialogCloses_;
}

void CHeadlessPlatformUI::openUrl(const std::string& url, UrlOpenDone done)
{
    openedUrls_.push_back(url);
    // Runs from the main loop, not inside this call, with the outcome copied now; a later change
    // of urlOutcome_ does not affect it.
    if (done)
        CMainLoop::instance().post([done = std::move(done), outcome = urlOutcome_] { done(outcome); });
}

} // namespace zel
