#pragma once
// Main thread only.
//
// A private connection to a D-Bus bus (never the process's shared one, which
// the host may own), living in a loop host: its descriptor is watched there,
// and every incoming message reaches the filter from the loop host's
// callback. The only blocking steps are the ones a caller asks for with a
// timeout (the connection's registration and `call`). Outgoing messages are
// small and written at once.

#include "Platform/CLoopHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct DBusConnection;
struct DBusMessage;
struct DBusWatch;

namespace zel {

class CDBusLink {
public:
    // Sees every incoming message; the link stays open while it runs.
    using Filter = std::function<void(DBusMessage* message)>;

    explicit CDBusLink(CLoopHost& host);
    ~CDBusLink();
    CDBusLink(const CDBusLink&) = delete;
    CDBusLink& operator=(const CDBusLink&) = delete;

    // The session bus's address: $DBUS_SESSION_BUS_ADDRESS (unless it
    // would launch a bus), else the per-user socket of $XDG_RUNTIME_DIR
    // when it exists; empty when neither.
    static std::string sessionBusAddress();

    // Connects to the bus at `address` and registers, waiting at most
    // `timeoutMs`. False (with the reason in `error`) when no bus answered.
    bool open(const std::string& address, int timeoutMs, std::string& error);
    bool isOpen() const { return connection_ != nullptr; }
    // Unwatches the descriptor and drops the connection. Inside the filter
    // the drop waits until the dispatch has ended.
    void close();

    // The connection's name on the bus (":1.42").
    const std::string& uniqueName() const { return uniqueName_; }
    void setFilter(Filter filter) { filter_ = std::move(filter); }

    // Sends and waits up to `timeoutMs` for the reply (the caller unrefs
    // it), also while the bus has not yet authenticated the connection;
    // null with `error` set on an error reply or no reply in time.
    DBusMessage* call(DBusMessage* message, int timeoutMs, std::string& error);
    // Sends without waiting; the message's serial, 0 when it could not be
    // queued.
    uint32_t send(DBusMessage* message);

private:
    static unsigned addWatchThunk(DBusWatch* watch, void* data);
    static void removeWatchThunk(DBusWatch* watch, void* data);
    static void toggleWatchThunk(DBusWatch* watch, void* data);
    static void dispatchStatusThunk(DBusConnection* connection, int status, void* data);
    static int filterThunk(DBusConnection* connection, DBusMessage* message, void* data);

    // Reads and writes (without dispatching) until `done` answers true or
    // `timeoutMs` passed; returns the last answer.
    bool pump(const std::function<bool()>& done, int timeoutMs);
    void updateWatch(DBusWatch* watch);
    void unwatch(DBusWatch* watch);
    void onReadable(DBusWatch* watch);
    void dispatchAll();
    void drop();

    CLoopHost& host_;
    DBusConnection* connection_ = nullptr;
    std::string uniqueName_;
    Filter filter_;
    std::map<DBusWatch*, CLoopHost::WatchId> watches_;
    bool filterAdded_ = false;
    int dispatchDepth_ = 0;
    bool closeRequested_ = false;
    // Posted dispatches check it: the link may be gone by then.
    std::shared_ptr<CDBusLink*> self_;
};

} // namespace zel
