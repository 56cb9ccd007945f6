/*
 * Runs a private D-Bus connection from the application's main loop. `open` connects and registers
 * by hand, pumping the connection itself, and only then installs the watches, the dispatch
 * callback and the filter. From there a readable descriptor leads through `onReadable` to
 * `dispatchAll`, which hands messages to `filter_`; `call` instead pumps until its reply comes or
 * time runs out. `dispatchDepth_` counts the library calls in progress, and while it is above zero
 * `close` only sets `closeRequested_`, which the outermost level carries out through `drop`.
 */
#include "Platform/Portal/CDBusLink.h"

#include "Platform/CMainLoop.h"

#include <chrono>
#include <cstdlib>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/stat.h>

namespace zel {

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";

// The text is copied before the error is freed, as freeing it releases the name and message.
std::string takeError(DBusError& error, const char* fallback)
{
    std::string text = dbus_error_is_set(&error) ? std::string(error.name) + ": " + error.message : fallback;
    dbus_error_free(&error);
    return text;
}

} // namespace

// `self_` holds a pointer to this link in shared storage. Posted tasks keep a weak reference to
// it, so one that runs after the link's end finds nothing to call.
CDBusLink::CDBusLink(CLoopHost& host) : host_(host), self_(std::make_shared<CDBusLink*>(this))
{
    dbus_threads_init_default();
}

CDBusLink::~CDBusLink()
{
    *self_ = nullptr;
    closeRequested_ = false;
    dispatchDepth_ = 0;
    drop();
}

std::string CDBusLink::sessionBusAddress()
{
    // An "autolaunch:" address would start a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0' && std::string(address).find("autolaunch:") == std::string::npos)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return {};
    // For example, a runtime folder of /run/user/1000 gives "unix:path=/run/user/1000/bus",
    // provided a socket exists there.
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info;
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    return "unix:path=" + socket;
}

bool CDBusLink::open(const std::string& address, int timeoutMs, std::string& error)
{
    close();
    if (address.empty()) {
        error = "no bus address";
        return false;
    }
    DBusError dbusError;
    dbus_error_init(&dbusError);
    // A private connection is shared with no other user of the library in this process, which is
    // what allows `drop` to close it.
    connection_ = dbus_connection_open_private(address.c_str(), &dbusError);
    if (connection_ == nullptr) {
        error = takeError(dbusError, "cannot connect");
        return false;
    }
    // Losing the bus must not make the library end the whole host process.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);

    // The bus's Hello by hand, since the library's own registration waits
    // for its default timeout (and for ever while the bus does not even
    // authenticate the connection).
    DBusMessage* hello = dbus_message_new_method_call(kBusName, kBusPath, kBusName, "Hello");
    DBusMessage* reply = hello != nullptr ? call(hello, timeoutMs, error) : nullptr;
    if (hello != nullptr)
        dbus_message_unref(hello);
    const char* name = nullptr;
    // `name` points into the reply, so it is copied before the reply is released.
    if (reply != nullptr && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        uniqueName_ = name;
    if (reply != nullptr)
        dbus_message_unref(reply);
    // The library learns its unique name only from its own registration, so after a Hello by hand
    // it has to be told.
    if (uniqueName_.empty() || !dbus_bus_set_unique_name(connection_, uniqueName_.c_str())) {
        if (error.empty())
            error = "the bus did not register the connection";
        drop();
        return false;
    }

    // The library calls the add function at once for watches that exist already, so `updateWatch`
    // runs during this call.
    dbus_connection_set_watch_functions(connection_, &addWatchThunk, &removeWatchThunk, &toggleWatchThunk, this,
                                        nullptr);
    dbus_connection_set_dispatch_status_function(
        connection_, reinterpret_cast<DBusDispatchStatusFunction>(&dispatchStatusThunk), this, nullptr);
    filterAdded_ = dbus_connection_add_filter(connection_, reinterpret_cast<DBusHandleMessageFunction>(&filterThunk),
                                              this, nullptr);
    // Messages read during the registration wait in the queue.
    dispatchStatusThunk(connection_, int(dbus_connection_get_dispatch_status(connection_)), this);
    return true;
}

void CDBusLink::close()
{
    // A handler may close the link while the library is still dispatching on it; dropping the
    // connection here would pull it from under that loop.
    if (dispatchDepth_ > 0) {
        closeRequested_ = true;
        return;
    }
    drop();
}

void CDBusLink::drop()
{
    // The host's watches go first, so that no `onReadable` is left with a watch the library is
    // about to free.
    for (const auto& [watch, id] : watches_)
        host_.unwatchFd(id);
    watches_.clear();
    if (connection_ == nullptr)
        return;
    DBusConnection* connection = connection_;
    // Cleared before the teardown, so anything that reenters the link meanwhile sees it as closed.
    connection_ = nullptr;
    uniqueName_.clear();
    // Replacing the functions makes the library call the old remove function for its watches;
    // `unwatch` finds none in the emptied map and returns. After this, closing cannot call back
    // into the link.
    dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_dispatch_status_function(connection, nullptr, nullptr, nullptr);
    if (filterAdded_)
        dbus_connection_remove_filter(connection, reinterpret_cast<DBusHandleMessageFunction>(&filterThunk), this);
    filterAdded_ = false;
    // The library requires a private connection to be closed before its last reference is given
    // up.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// The caller keeps its reference to `message` and must unref the reply returned. Null means
// failure, with the reason in `error`; an error reply counts as one and gives its error name.
DBusMessage* CDBusLink::call(DBusMessage* message, int timeoutMs, std::string& error)
{
    DBusPendingCall* pending = nullptr;
    // The send can succeed and still leave `pending` null, when the connection is already
    // disconnected.
    if (connection_ == nullptr || !dbus_connection_send_with_reply(connection_, message, &pending, timeoutMs) ||
        pending == nullptr) {
        error = "not connected";
        return nullptr;
    }
    // Our own wait: the library's blocking call has no limit while the
    // connection authenticates.
    const bool answered = pump([pending] { return dbus_pending_call_get_completed(pending) != FALSE; }, timeoutMs);
    DBusMessage* reply = answered ? dbus_pending_call_steal_reply(pending) : nullptr;
    // Cancelling makes the library forget the call, so a late reply no longer completes it.
    if (!answered)
        dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
    if (reply == nullptr) {
        error = "no reply in time";
        return nullptr;
    }
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = dbus_message_get_error_name(reply);
        error = name != nullptr ? name : "error reply";
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

// Drives the connection until `done` holds or the time is up. The exits on a lost or closed
// connection still ask `done`, so a reply that arrived just before is not thrown away.
bool CDBusLink::pump(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(connection_, &fd))
        return done();
    for (;;) {
        // What can be written and read now, without waiting; a reply
        // completes its call when it is dispatched.
        if (connection_ == nullptr || !dbus_connection_read_write(connection_, 0))
            return done(); // disconnected
        ++dispatchDepth_;
        // `done` is asked before each message, so dispatching stops at the awaited one and later
        // messages stay queued.
        while (!done() && dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {}
        --dispatchDepth_;
        if (closeRequested_ && dispatchDepth_ == 0) {
            closeRequested_ = false;
            drop();
            return done();
        }
        // Tested before the deadline, so a result that came in the last round counts even when
        // time has run out.
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd p {
            fd, POLLIN, 0
        };
        // Output the connection could not write yet is retried at least
        // every 10 ms.
        ::poll(&p, 1, int(left < 10 ? left : 10));
    }
}

// Returns the message's serial, or 0 on failure, which D-Bus never uses as a serial. The flush
// blocks until the output is written.
uint32_t CDBusLink::send(DBusMessage* message)
{
    dbus_uint32_t serial = 0;
    if (connection_ == nullptr || !dbus_connection_send(connection_, message, &serial))
        return 0;
    dbus_connection_flush(connection_);
    return serial;
}

// ------------------------------------------------------------ the loop host

unsigned CDBusLink::addWatchThunk(DBusWatch* watch, void* data)
{
    // TRUE is returned for a disabled or write-only watch too, because FALSE tells the library
    // that memory ran out.
    static_cast<CDBusLink*>(data)->updateWatch(watch);
    return TRUE;
}

void CDBusLink::removeWatchThunk(DBusWatch* watch, void* data)
{
    static_cast<CDBusLink*>(data)->unwatch(watch);
}

void CDBusLink::toggleWatchThunk(DBusWatch* watch, void* data)
{
    static_cast<CDBusLink*>(data)->updateWatch(watch);
}

// Brings the host's watch in line with the library's: adding and toggling both come here, and a
// repeated call changes nothing.
void CDBusLink::updateWatch(DBusWatch* watch)
{
    // Only reading is watched: what the link writes is flushed at once.
    const bool wanted = dbus_watch_get_enabled(watch) && (dbus_watch_get_flags(watch) & DBUS_WATCH_READABLE) != 0;
    auto it = watches_.find(watch);
    if (!wanted || it != watches_.end()) {
        if (!wanted)
            unwatch(watch);
        return;
    }
    const CLoopHost::WatchId id = host_.watchFd(dbus_watch_get_unix_fd(watch), [this, watch] { onReadable(watch); });
    // A refused watch is not recorded, so the map holds only ids that can be handed back to the
    // host.
    if (id != CLoopHost::kNoWatch)
        watches_.emplace(watch, id);
}

void CDBusLink::unwatch(DBusWatch* watch)
{
    auto it = watches_.find(watch);
    if (it == watches_.end())
        return;
    host_.unwatchFd(it->second);
    watches_.erase(it);
}

void CDBusLink::onReadable(DBusWatch* watch)
{
    if (connection_ == nullptr)
        return;
    // Handling the watch only reads bytes into the queue. The raised depth postpones a `close`
    // made meanwhile, which `dispatchAll` then carries out.
    ++dispatchDepth_;
    dbus_watch_handle(watch, DBUS_WATCH_READABLE);
    --dispatchDepth_;
    dispatchAll();
}

void CDBusLink::dispatchStatusThunk(DBusConnection*, int status, void* data)
{
    // Called inside the library: the dispatch itself runs from the main loop.
    if (status != DBUS_DISPATCH_DATA_REMAINS)
        return;
    std::weak_ptr<CDBusLink*> self = static_cast<CDBusLink*>(data)->self_;
    CMainLoop::instance().post([self] {
        if (std::shared_ptr<CDBusLink*> link = self.lock(); link && *link != nullptr)
            (*link)->dispatchAll();
    });
}

void CDBusLink::dispatchAll()
{
    // A nested call leaves the queue to the dispatch already running.
    if (connection_ == nullptr || dispatchDepth_ > 0)
        return;
    ++dispatchDepth_;
    // The close request is checked between messages, so once a handler closes the link the rest of
    // the queue is not delivered.
    while (connection_ != nullptr && !closeRequested_ &&
           dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {}
    --dispatchDepth_;
    if (closeRequested_) {
        closeRequested_ = false;
        drop();
    }
}

int CDBusLink::filterThunk(DBusConnection*, DBusMessage* message, void* data)
{
    CDBusLink* link = static_cast<CDBusLink*>(data);
    if (link->filter_)
        link->filter_(message);
    // The filter only observes: this result lets the library go on handling the message as usual.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace zel
