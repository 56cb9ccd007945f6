// CViewBaseState: the look morph, the attribute morphs and the timer that
// steps them on the window's render events.

#include "Core/CError.h"
#include "UI/Views/CViewBaseState.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <utility>

namespace zel {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// A look period hands over to the next one above this eased position
// (reached at t of about 0.856).
constexpr double kHandOverPosition = 0.95;
constexpr char kWindowAttr[] = "window";
constexpr char kRenderEvent[] = "render";
// Must match the event name bound to onTimer in bindClass, or the render events would not reach
// it.
constexpr char kTimerHandler[] = "timer";
constexpr char kPercent[] = "%";

// A value text: its number (0 when it does not parse), whether it was a
// percentage, and whether it was a number at all.
struct CValueText {
    double number = 0.0;
    bool isPercent = false;
    bool isNumber = false;

    explicit CValueText(const CString& text)
    {
        const CString percent(kPercent);
        isPercent = text.endsWith(percent);
        // "50%" gives the number 50 with isPercent set, while "compact" gives 0 with isNumber
        // false.
        const CString digits = isPercent ? text.substring(0, text.length() - 1) : text;
        number = digits.toDouble(&isNumber);
        if (!isNumber)
            number = 0.0;
    }
};

// The value with four fraction digits and "%": 12.5 -> "12.5000%".
CString percentText(double value)
{
    // Works in whole ten-thousandths, rounding halves away from zero: 12.5 becomes 125000, printed
    // as 12 and 5000. Integer output keeps the "." whatever the C locale's decimal point is.
    const double scaled = value * 10000.0;
    const int64_t units = scaled >= 0.0 ? int64_t(std::floor(scaled + 0.5)) : -int64_t(std::floor(0.5 - scaled));
    const uint64_t magnitude = units < 0 ? uint64_t(-units) : uint64_t(units);
    char text[48];
    // The sign is printed apart from the digits, since -0.5 has the whole part 0 and would lose
    // it. The longest result takes 23 bytes with its terminator.
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%04" PRIu64 "%%", units < 0 ? "-" : "", magnitude / 10000,
                  magnitude % 10000);
    return CString(text);
}

} // namespace

double CViewBaseState::easedPosition(double start, double end, double now)
{
    // Written as a negated comparison so that a NaN period also counts as ended.
    if (!(end - start > 0.0))
        return 1.0;
    double t = (now - start) / (end - start);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    // Slow at both ends: t of 0, 0.25, 0.5 and 1 gives about 0, 0.146, 0.5 and 1.
    return (std::sin(t * kPi - kHalfPi) + 1.0) / 2.0;
}

// --- the look morph

CError* CViewBaseState::startLookMorph(const CStateLook& look, double morphDuration)
{
    if (stateData_ == nullptr)
        return nullptr;
    CStateData& data = *stateData_;
    // The same states may have come to mean other values (a state object
    // removed or replaced): a look of the same states takes them on at once.
    if (data.currentLook.isSameLook(look))
        data.currentLook = look;
    if (data.targetLook.isSameLook(look))
        data.targetLook = look;
    // Equal looks mean that no fade is under way, so a new period starts now. Otherwise the
    // running period is left alone and only the queue changes: if C is asked for during a fade
    // from A to B, the view reaches B first and then fades to C. A later request replaces a queued
    // one.
    if (data.currentLook.isSameLook(data.targetLook)) {
        const double now = getCurrentTime();
        data.targetLook = look;
        data.morphStart = now;
        data.morphEnd = now + morphDuration;
    }
    data.queuedLook = look;
    data.morphDuration = morphDuration;
    // Set before the step, which clears it again if current and target are already the same look.
    data.isLookMorphing = true;
    morphStep();
    return followMorphs();
}

void CViewBaseState::morphStep()
{
    if (stateData_ == nullptr)
        return;
    CStateData& data = *stateData_;
    if (data.currentLook.isSameLook(data.targetLook)) {
        data.isLookMorphing = false;
        invalidate();
        return;
    }
    data.morphPosition = easedPosition(data.morphStart, data.morphEnd, getCurrentTime());
    // A morph duration of 0 gives position 1, so the look is handed over in the very first step.
    if (data.morphPosition > kHandOverPosition) {
        const double now = getCurrentTime();
        // The current look has to take the target before the target is overwritten. When the queue
        // holds the same look as the old target, both are now equal and the next step ends the
        // morph; otherwise a new period begins with the latest duration.
        data.currentLook = data.targetLook;
        data.targetLook = data.queuedLook;
        data.morphStart = now;
        data.morphEnd = now + data.morphDuration;
        data.morphPosition = 0.0;
    }
    invalidate();
}

// --- the attribute morphs

CError* CViewBaseState::startAttrMorph(CAttrMorph& morph, const CString& attrName, const CString& text,
                                       double duration)
{
    if (stateData_ == nullptr)
        return nullptr;
    const double now = getCurrentTime();
    // Copies: the writes below may change the maps the texts live in.
    const CString name = attrName;
    const CString targetText = text;
    morph.attrName = name;
    morph.isFinished = false;
    morph.start = now;
    morph.end = now + duration;
    // Read from the attribute itself, so a morph restarted midway goes on from the value last
    // written.
    const CValueText current(getAttrString(name));
    const CValueText target(targetText);
    morph.isPercent = current.isPercent;
    morph.from = current.number;
    morph.to = target.number;
    // A number and a percentage cannot be blended. Going from "100" to "50%" sets both ends to 50
    // percent, and the first step writes the target at once.
    if (current.isPercent != target.isPercent) {
        morph.from = morph.to;
        morph.isPercent = target.isPercent;
    }
    if (!target.isNumber && !targetText.isEmpty()) {
        // A keyword such as "compact" has no number to glide to: it is
        // written as it is, and the morph ends.
        morph.isFinished = true;
        if (CError* err = setAttribute(name, targetText))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    stateData_->isAttrMorphing = true;
    // Writes a first value without waiting for a render event and recomputes the running flag over
    // all three morphs, as another one may still be gliding.
    if (CError* err = stepAttrMorphs())
        return CError::add(err, ZEL_HERE, getFullName());
    return followMorphs();
}

CError* CViewBaseState::stepAttrMorphs()
{
    stateData_->isAttrMorphing = false;
    for (CAttrMorph* morph : {&stateData_->opacityMorph, &stateData_->widthMorph, &stateData_->heightMorph})
        if (CError* err = stepAttrMorph(*morph))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBaseState::stepAttrMorph(CAttrMorph& morph)
{
    if (morph.isFinished)
        return nullptr;
    double value = morph.to;
    if (morph.end - morph.start > 0.0)
        value = morph.from + (morph.to - morph.from) * easedPosition(morph.start, morph.end, getCurrentTime());
    // Caps the value at the target. A rise from 0 to 100 passes through 50 at half time, while a
    // fall from 100 to 50 is capped to 50 in its first step.
    morph.current = value > morph.to ? morph.to : value;
    // The comparison is strict, so a morph of duration 0 has its end value written at once but
    // counts as running until the clock has moved past its end.
    if (getCurrentTime() > morph.end) {
        morph.current = morph.to;
        morph.isFinished = true;
    } else {
        stateData_->isAttrMorphing = true;
    }
    return writeAttrMorph(morph);
}

CError* CViewBaseState::writeAttrMorph(const CAttrMorph& morph)
{
    // Keeps the unit of the morph: a percentage is written as text with its "%", a plain number as
    // a double.
    CError* err = morph.isPercent ? setAttribute(morph.attrName, percentText(morph.current))
                                  : setAttributeDouble(morph.attrName, morph.current);
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

// --- the timer

CError* CViewBaseState::onTimer()
{
    // Taken up front, because the events and commands run below may destroy the view, and a
    // destroyed view cannot be asked for its token or its name.
    const CLiveToken::Ref alive = liveRef();
    // The other clients first: a morph that ends may stop the ticks.
    for (const auto& [client, event] : {std::pair{RenderClient::Gradient, "gradient-timer"},
                                        std::pair{RenderClient::Animation, "window-render"}}) {
        if (!isTickingOnRender(client))
            continue;
        if (CError* err = runEvent(CString(event)))
            return alive.isAlive() ? CError::add(err, ZEL_HERE, getFullName()) : CError::add(err, ZEL_HERE);
        if (!alive.isAlive())
            return nullptr;
    }
    // The morphs' part only while a morph start waits for it: "state-ready"
    // runs once per start, not at every tick another client keeps going.
    if (stateData_ == nullptr || !isTickingOnRender(RenderClient::Morphs))
        return nullptr;
    if (stateData_->isLookMorphing)
        morphStep();
    if (stateData_->isAttrMorphing)
        if (CError* err = stepAttrMorphs())
            return CError::add(err, ZEL_HERE, getFullName());
    // While either kind still runs, "state-ready" has to wait for a later tick.
    if (stateData_->isLookMorphing || stateData_->isAttrMorphing)
        return nullptr;
    // Reached with nothing running. Each such tick answers one waiting start, so three starts lead
    // to three runs of "state-ready" on three ticks.
    if (CError* err = runCommand(CString(kStateReadyEvent), nullptr))
        return alive.isAlive() ? CError::add(err, ZEL_HERE, getFullName()) : CError::add(err, ZEL_HERE);
    if (alive.isAlive())
        stopListeningForRender();
    return nullptr;
}

CError* CViewBaseState::followMorphs()
{
    if (stateData_->isLookMorphing || stateData_->isAttrMorphing) {
        if (listenForRender())
            return nullptr;
        // There is no window to tick the morphs, so they are brought to their end here and
        // "state-ready" follows within the same call.
        if (CError* err = finishMorphsNow())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = runCommand(CString(kStateReadyEvent), nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBaseState::finishMorphsNow()
{
    CStateData& data = *stateData_;
    if (data.isLookMorphing) {
        // Goes straight to the queued look, passing over a target that was still being faded to.
        data.currentLook = data.queuedLook;
        data.targetLook = data.queuedLook;
        data.morphPosition = 0.0;
        data.isLookMorphing = false;
        invalidate();
    }
    data.isAttrMorphing = false;
    for (CAttrMorph* morph : {&data.opacityMorph, &data.widthMorph, &data.heightMorph}) {
        if (morph->isFinished)
            continue;
        morph->current = morph->to;
        // Marked as ended before the write, so code reached from the attribute's setter finds this
        // morph finished.
        morph->isFinished = true;
        if (CError* err = writeAttrMorph(*morph))
            return err;
    }
    return nullptr;
}

bool CViewBaseState::listenForRender()
{
    CStateData& data = *stateData_;
    // Later starts are only counted, since the client already ticks.
    if (data.renderListens > 0) {
        ++data.renderListens;
        return true;
    }
    // Without a window the count stays 0, and followMorphs finishes the morphs itself.
    if (!tickOnRender(RenderClient::Morphs))
        return false;
    data.renderListens = 1;
    return true;
}

void CViewBaseState::stopListeningForRender()
{
    CStateData& data = *stateData_;
    if (data.renderListens <= 0)
        return;
    if (--data.renderListens == 0)
        stopTickOnRender(RenderClient::Morphs);
}

bool CViewBaseState::tickOnRender(RenderClient client)
{
    // Only the first client looks up the window, by the name in the root's "window" attribute, and
    // registers; later ones just add their bit.
    if (renderClients_ == 0) {
        CViewBasePlacement* root = getRootPlacement();
        const CString& windowName = root != nullptr ? root->getAttrString(CString(kWindowAttr)) : CString::empty();
        CObject* window = windowName.isEmpty() ? nullptr : root->findObject(windowName);
        if (window == nullptr)
            return false;
        // The name is kept instead of the pointer, so ending the registration needs no lookup of
        // the window.
        renderSender_ = window->getFullName();
        listenObject(renderSender_, CString(kRenderEvent), CString(kTimerHandler));
    }
    renderClients_ |= uint8_t(client);
    return true;
}

void CViewBaseState::stopTickOnRender(RenderClient client)
{
    if (!isTickingOnRender(client))
        return;
    renderClients_ &= uint8_t(~uint8_t(client));
    // With Morphs and Gradient ticking the bits are 3; stopping Morphs leaves 2 and the
    // registration stays. It ends with the last client, and the sender's name is cleared only
    // after it has been used.
    if (renderClients_ == 0) {
        unlistenObject(renderSender_, CString(kRenderEvent));
        renderSender_ = CString();
    }
}

} // namespace zel
