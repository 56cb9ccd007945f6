/*
 * Plays the desktop portal's file chooser for the tests, over a private connection to the given
 * bus. Its own thread reads the messages: an OpenFile or SaveFile call is recorded and takes the
 * oldest queued answer, and a Close is recorded by its object path. The test thread queues answers
 * ahead of the calls they are meant for, waits for a number of calls or closes, and reads copies
 * of the lists. One mutex guards the answers, calls and closed handles shared by the two threads.
 */
#include "support/portal/CFakePortal.h"

#include <chrono>
#include <dbus/dbus.h>

namespace zel::test {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// Derives the request's path from the caller's bus name and token, so that the client can work out
// the same path before it calls. Sender ":1.42" with token "t1" gives
// /org/freedesktop/portal/desktop/request/1_42/t1.
std::string requestPath(const char* sender, const std::string& token)
{
    std::string name = sender != nullptr && sender[0] == ':' ? sender + 1 : (sender != nullptr ? sender : "");
    for (char& c : name)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
}

// One option's value as text (see CCall).
std::string variantText(DBusMessageIter& variant)
{
    const int type = dbus_message_iter_get_arg_type(&variant);
    if (type == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t flag;
        dbus_message_iter_get_basic(&variant, &flag);
        return flag ? "true" : "false";
    }
    if (type == DBUS_TYPE_STRING) {
        const char* text;
        dbus_message_iter_get_basic(&variant, &text);
        return text;
    }
    if (type != DBUS_TYPE_ARRAY)
        return "?";
    DBusMessageIter items;
    dbus_message_iter_recurse(&variant, &items);
    // Asked of the array itself, not of its items, so that an empty byte array is still
    // recognised.
    if (dbus_message_iter_get_element_type(&variant) == DBUS_TYPE_BYTE) {
        const char* bytes = nullptr;
        int count = 0;
        dbus_message_iter_get_fixed_array(&items, &bytes, &count);
        std::string text(bytes, size_t(count));
        // One closing zero is shown as a visible backslash and 0, so a test can see whether the
        // terminator was sent: "/tmp" plus a zero byte becomes /tmp\0.
        if (!text.empty() && text.back() == '\0') {
            text.pop_back();
            text += "\\0";
        }
        return text;
    }
    // a(sa(us)): the filters.
    std::string text;
    // Filters are joined by semicolons and their patterns by spaces: "Audio" with *.wav and *.aif,
    // then "All" with *, gives Audio:*.wav *.aif;All:*. A pattern of nonzero kind gets the prefix
    // mime=.
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&items)) {
        DBusMessageIter filter, patterns;
        dbus_message_iter_recurse(&items, &filter);
        const char* label;
        dbus_message_iter_get_basic(&filter, &label);
        text += (text.empty() ? "" : ";") + std::string(label) + ":";
        dbus_message_iter_next(&filter);
        bool first = true;
        for (dbus_message_iter_recurse(&filter, &patterns);
             dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
            DBusMessageIter pattern;
            dbus_message_iter_recurse(&patterns, &pattern);
            dbus_uint32_t kind;
            const char* glob;
            dbus_message_iter_get_basic(&pattern, &kind);
            dbus_message_iter_next(&pattern);
            dbus_message_iter_get_basic(&pattern, &glob);
            text += (first ? "" : " ") + std::string(kind == 0 ? "" : "mime=") + glob;
            first = false;
        }
    }
    return text;
}

} // namespace

CFakePortal::CFakePortal(const std::string& busAddress)
{
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(busAddress.c_str(), &error);
    // Without a connection no thread is started and ok_ is not set; the destructor then has
    // nothing to join or close.
    if (connection_ == nullptr) {
        dbus_error_free(&error);
        return;
    }
    // Losing the bus should end the loop in run, not the whole test process.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // Without queueing, a name that already has an owner is refused at once, so ok_ is set only
    // when this connection holds it.
    if (dbus_bus_register(connection_, &error) &&
        dbus_bus_request_name(connection_, kPortalName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        ok_ = true;
    dbus_error_free(&error);
    thread_ = std::thread([this] { run(); });
}

CFakePortal::~CFakePortal()
{
    // The thread uses the connection, so it must be finished before the name is released and the
    // connection closed. While idle, it looks at stop_ about every 20 ms.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_ == nullptr)
        return;
    // Released before the next test asks whether a portal runs.
    DBusError error;
    dbus_error_init(&error);
    if (ok_)
        dbus_bus_release_name(connection_, kPortalName, &error);
    dbus_error_free(&error);
    // libdbus wants a private connection closed before its last reference is dropped.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

void CFakePortal::queueAnswer(CAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<CFakePortal::CCall> CFakePortal::calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> CFakePortal::closedHandles()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

bool CFakePortal::waitForCalls(size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts from construction on, not from this call, so it returns true at once when enough
    // calls have already come; false means that five seconds passed.
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
}

bool CFakePortal::waitForCloses(size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return closed_.size() >= count; });
}

void CFakePortal::run()
{
    while (!stop_ && dbus_connection_read_write(connection_, 20)) {
        // One read can bring in several messages, so the queue is emptied before the next wait.
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            handle(message);
            dbus_message_unref(message);
        }
    }
}

void CFakePortal::handle(DBusMessage* message)
{
    if (dbus_message_is_method_call(message, kChooser, "OpenFile") ||
        dbus_message_is_method_call(message, kChooser, "SaveFile")) {
        answerCall(message);
        return;
    }
    if (dbus_message_is_method_call(message, kRequest, "Close")) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_.push_back(dbus_message_get_path(message));
        }
        changed_.notify_all();
        if (!dbus_message_get_no_reply(message)) {
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_connection_send(connection_, reply, nullptr);
            dbus_message_unref(reply);
        }
    }
}

void CFakePortal::answerCall(DBusMessage* message)
{
    CCall call;
    call.method = dbus_message_get_member(message);
    DBusMessageIter args, dict;
    dbus_message_iter_init(message, &args);
    // libdbus lends these strings only while the message lives, so they are copied into the call.
    const char* text;
    dbus_message_iter_get_basic(&args, &text);
    call.parentWindow = text;
    dbus_message_iter_next(&args);
    dbus_message_iter_get_basic(&args, &text);
    call.title = text;
    dbus_message_iter_next(&args);
    for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        call.options[key] = variantText(variant);
    }
    call.handle = requestPath(dbus_message_get_sender(message), call.options["handle_token"]);

    CAnswer answer;
    // The default when no answer is queued: the call gets its handle but no Response, as with a
    // dialog left open.
    answer.hold = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        // Recorded before anything is sent, so a client that has its reply or Response will find
        // the call in calls().
        calls_.push_back(call);
    }
    changed_.notify_all();

    if (!answer.hold) {
        // Sent ahead of the method's reply, so a client that subscribes to the path only after the
        // reply misses it.
        DBusMessage* signal = dbus_message_new_signal(call.handle.c_str(), kRequest, "Response");
        DBusMessageIter out, results, entry, variant, uris;
        dbus_message_iter_init_append(signal, &out);
        dbus_uint32_t response = answer.response;
        dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &response);
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        // With no URIs the key is still sent, with an empty array.
        for (const std::string& uri : answer.uris) {
            const char* uriText = uri.c_str();
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uriText);
        }
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&out, &results);
        dbus_connection_send(connection_, signal, nullptr);
        dbus_message_unref(signal);
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    const char* handle = call.handle.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    dbus_connection_send(connection_, reply, nullptr);
    dbus_message_unref(reply);
    // Writes out the signal and the reply now; otherwise unsent data could wait for the loop's
    // next turn, which does not come once stop_ is set.
    dbus_connection_flush(connection_);
}

} // namespace zel::test
