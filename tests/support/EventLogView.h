#pragma once
// "test:event-view": a view that writes every control event it receives
// into one event log shared by all recording views, one line each:
// "<short name>/<event>" followed by " <name>=<value>" for each argument in
// name order, so that a test asserts a whole sequence at once:
//
//   EXPECT_EQ(events.take(), Lines({"button/mouse-press is-alt=0 ...", ...}));
//
// Recorded: the key, focus, hover and mouse events, "close-window" (then
// the view's own handling) and "take-screenshot". After each line the log's
// `onEvent` (when set) runs with the view and the event name; an error it
// returns is the event's. `failWith` makes the events of that "<short
// name>/<event>" fail.
//
// Register it with its own binding: {CEventLogView::kTag,
// &CEventLogView::create, &CEventLogView::bindClass}; the test points
// `CViewEventLog::current` at its log.

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "UI/Views/CView.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

class CViewEventLog {
public:
    std::vector<std::string> lines;
    std::function<CError*(CView*, const std::string&)> onEvent;
    std::set<std::string> failWith;

    std::vector<std::string> take() { return std::exchange(lines, {}); }
    // The log the recording views write to (none: they record nothing).
    static CViewEventLog*& current()
    {
        static CViewEventLog* log = nullptr;
        return log;
    }
};

class CEventLogView : public CView {
public:
    static constexpr char kTag[] = "test:event-view";

    static CObject* create() { return new CEventLogView(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_EVENT(info, CEventLogView, "take-screenshot", onTakeScreenshot);
    }

    CError* onBlur() override { return record("blur", nullptr); }
    CError* onFocus(CAttrMap& a) override { return record("focus", &a); }
    CError* onKeyPress(CAttrMap& a) override { return record("key-press", &a); }
    CError* onKeyRelease(CAttrMap& a) override { return record("key-release", &a); }
    CError* onMouseCancel() override { return record("mouse-cancel", nullptr); }
    CError* onMouseCancelR() override { return record("mouse-cancel-r", nullptr); }
    CError* onMouseEnter() override { return then(record("mouse-enter", nullptr), [&] { return CView::onMouseEnter(); }); }
    CError* onMouseEnterTop() override { return record("mouse-enter-top", nullptr); }
    CError* onMouseExit() override { return then(record("mouse-exit", nullptr), [&] { return CView::onMouseExit(); }); }
    CError* onMouseExitTop() override { return record("mouse-exit-top", nullptr); }
    CError* onMouseTopExit() override { return record("mouse-top-exit", nullptr); }
    CError* onMouseMove(CAttrMap& a) override { return record("mouse-move", &a); }
    CError* onMousePress(CAttrMap& a) override { return record("mouse-press", &a); }
    CError* onMousePressR(CAttrMap& a) override { return record("mouse-press-r", &a); }
    CError* onMouseRelease(CAttrMap& a) override { return record("mouse-release", &a); }
    CError* onMouseReleaseR(CAttrMap& a) override { return record("mouse-release-r", &a); }
    CError* onMouseWheel(CAttrMap& a) override { return record("mouse-wheel", &a); }
    CError* onMouseXbuttonPress(CAttrMap& a) override { return record("mouse-xbutton-press", &a); }
    CError* onMouseXbuttonRelease(CAttrMap& a) override { return record("mouse-xbutton-release", &a); }
    CError* onCloseWindow() override { return then(record("close-window", nullptr), [&] { return CView::onCloseWindow(); }); }
    CError* onTakeScreenshot() { return record("take-screenshot", nullptr); }

private:
    template<typename Next> static CError* then(CError* err, Next next) { return err != nullptr ? err : next(); }

    CError* record(const char* event, CAttrMap* args)
    {
        CViewEventLog* log = CViewEventLog::current();
        if (log == nullptr)
            return nullptr;
        const std::string name = getName().toStdString() + "/" + event;
        std::string line = name;
        if (args != nullptr)
            for (auto& entry : *args) {
                line += ' ';
                line += entry.key.toStdString();
                line += '=';
                line += entry.value.getString().toStdString();
            }
        log->lines.push_back(line);
        if (log->failWith.count(name) != 0)
            return CError::add(nullptr, ZEL_HERE, getFullName(), ("failed: " + name).c_str());
        if (log->onEvent)
            return log->onEvent(this, event);
        return nullptr;
    }
};

} // namespace zel::test
