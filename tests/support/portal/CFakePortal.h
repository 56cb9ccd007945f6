#pragma once
// A stand-in for the desktop portal's file chooser on a test bus: it owns
// "org.freedesktop.portal.Desktop" while it lives, records every OpenFile,
// SaveFile and Request.Close, and answers from a scripted queue. It sends
// the "Response" signal before the call's reply, so a client that subscribed
// only after its call misses it. It runs on a thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace zel::test {

class CFakePortal {
public:
    struct CCall {
        std::string method; // "OpenFile" or "SaveFile"
        std::string parentWindow;
        std::string title;
        std::string handle; // the predicted request path it answers on
        // Every option as text: booleans "true"/"false", strings as they
        // are, "current_folder" as its bytes followed by "\\0" when it ends
        // in a zero byte, "filters" as "label:glob glob;label:glob".
        std::map<std::string, std::string> options;
    };
    struct CAnswer {
        uint32_t response = 0;
        std::vector<std::string> uris;
        bool hold = false; // no response: the request stays open
    };

    explicit CFakePortal(const std::string& busAddress);
    ~CFakePortal();
    CFakePortal(const CFakePortal&) = delete;
    CFakePortal& operator=(const CFakePortal&) = delete;

    // Whether it owns the portal's name on the bus.
    bool ok() const { return ok_; }
    // Answers of the next calls, in order; with none queued a call is held.
    void queueAnswer(CAnswer answer);
    std::vector<CCall> calls();
    std::vector<std::string> closedHandles();
    // Waits up to 5 s until that many calls or closes have arrived.
    bool waitForCalls(size_t count);
    bool waitForCloses(size_t count);

private:
    void run();
    void handle(DBusMessage* message);
    void answerCall(DBusMessage* message);

    DBusConnection* connection_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CAnswer> answers_;
    std::vector<CCall> calls_;
    std::vector<std::string> closed_;
};

} // namespace zel::test
