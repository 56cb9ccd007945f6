#pragma once
// A window renderer for the view tests ("test:recording-window"): it never
// opens a native window and records, in order, what views ask of their
// window: "update-window-origin", "move-mouse-cursor",
// "wrap-around-mouse-cursor", "update-window-bounds", "close-window",
// "minimize-window", "content-ready", "popup-close", and, standing in for a
// window closer, "confirm-close-window" and "deny-close-window", each with
// its arguments as text. The test sets what views read of a window: the
// native-open flag, the pointer-inside flag, the origin (the actual
// position), the attributes "actual-x" and "actual-y" and the placed
// position. `failWith` makes a recorded event fail with a message;
// `onCall`, when set, runs after each call is recorded (to look at the state
// of the moment, or to act as a real window would).
//
// Register it with its own binding: {CRecordingWindow::kTag,
// &CRecordingWindow::create, &CRecordingWindow::bindClass}.

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Windows/CWindowRenderer.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zel::test {

class CRecordingWindow : public CWindowRenderer {
public:
    static constexpr char kTag[] = "test:recording-window";

    struct Call {
        std::string event;
        std::map<std::string, std::string> args;
    };

    static CObject* create() { return new CRecordingWindow(); }
    static void bindClass(CClassInfo& info)
    {
        CWindowRenderer::bindClass(info);
        ZEL_BIND_EVENT_ARGS(info, CRecordingWindow, "confirm-close-window", onConfirmCloseWindow);
        ZEL_BIND_EVENT_ARGS(info, CRecordingWindow, "deny-close-window", onDenyCloseWindow);
    }

    // --- what views read
    void setNativeOpen(bool open) { open_ = open ? 1 : 0; }
    void setPointerInside(bool inside) { pointerInside_ = inside ? 1 : 0; }
    // The window's origin on the screen (points).
    void setOrigin(double x, double y)
    {
        actualPosX_ = x;
        actualPosY_ = y;
    }
    // "actual-x" and "actual-y", without their handlers.
    void setActual(double x, double y)
    {
        CError::logAndRelease(setAttributeDouble(CString("actual-x"), x, false));
        CError::logAndRelease(setAttributeDouble(CString("actual-y"), y, false));
    }
    // Where the window is placed (what hit tests start from).
    void setPosition(double x, double y)
    {
        positionX_ = x;
        positionY_ = y;
    }

    // --- what was asked
    std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.event);
        return names;
    }
    // The number argument of the last call of `event` (NaN when absent).
    double lastNumber(const std::string& event, const std::string& arg) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->event == event) {
                auto found = it->args.find(arg);
                return found != it->args.end() ? std::stod(found->second) : std::nan("");
            }
        return std::nan("");
    }

    // --- the recorded events
    CError* onUpdateWindowOrigin() override { return record("update-window-origin", nullptr); }
    CError* onMoveMouseCursor(CAttrMap& args) override { return record("move-mouse-cursor", &args); }
    CError* onWrapAroundMouseCursor() override { return record("wrap-around-mouse-cursor", nullptr); }
    CError* onUpdateWindowBounds(CAttrMap& args) override { return record("update-window-bounds", &args); }
    CError* onCloseWindow() override { return record("close-window", nullptr); }
    CError* onMinimizeWindow() override { return record("minimize-window", nullptr); }
    CError* onContentReady() override { return record("content-ready", nullptr); }
    CError* onPopupClose() override { return record("popup-close", nullptr); }
    CError* onConfirmCloseWindow(CAttrMap& args) { return record("confirm-close-window", &args); }
    CError* onDenyCloseWindow(CAttrMap& args) { return record("deny-close-window", &args); }

    // --- the native side stays closed; the origin stays as the test set it
    CError* openNativeWindow() override { return nullptr; }
    void closeNativeWindow(bool) override {}
    void storeWindowPosition() override {}
    CError* updateActualPos(bool fieldsOnly) override
    {
        ++actualPosReads;
        lastReadFieldsOnly = fieldsOnly;
        return nullptr;
    }

    std::vector<Call> calls;
    // Event name -> message of the error the event returns.
    std::map<std::string, std::string> failWith;
    std::function<void(const Call&)> onCall;
    int actualPosReads = 0;
    bool lastReadFieldsOnly = false;

private:
    CError* record(const char* event, CAttrMap* args)
    {
        Call call{event, {}};
        if (args != nullptr)
            for (auto& entry : *args)
                call.args[entry.key.toStdString()] = entry.value.getString().toStdString();
        calls.push_back(call);
        if (onCall)
            onCall(calls.back());
        auto failure = failWith.find(event);
        if (failure == failWith.end())
            return nullptr;
        return CError::add(nullptr, ZEL_HERE, getFullName(), failure->second.c_str());
    }
};

} // namespace zel::test
