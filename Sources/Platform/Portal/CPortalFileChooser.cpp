/*
 * Runs file dialogs through the desktop portal over D-Bus. `open` connects, checks that the portal
 * is there, subscribes to the answer signal on a path worked out beforehand and sends the call.
 * Messages then arrive in `onMessage`, which finds their entry in `requests_` by call serial or
 * object path. `complete` posts the result to the main loop and removes the entry; once none is
 * left, a posted task closes the connection.
 */
#include "Platform/Portal/CPortalFileChooser.h"

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CChooserRequest.h"
#include "Platform/Portal/CFileUri.h"

#include <cstdio>
#include <dbus/dbus.h>
#include <unistd.h>

namespace zel {

namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kRequestPathPrefix = "/org/freedesktop/portal/desktop/request/";
constexpr const char* kBusServiceName = "org.freedesktop.DBus";
constexpr const char* kBusObjectPath = "/org/freedesktop/DBus";
constexpr uint32_t kResponseSuccess = 0;

// The portal's request object for a sender and token: the sender's unique
// name without its ':' and with '_' for '.'.
std::string requestPath(const std::string& uniqueName, const std::string& token)
{
    std::string sender = uniqueName.substr(uniqueName.empty() || uniqueName[0] != ':' ? 0 : 1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    // Sender ":1.42" and token "zel7_3" give the prefix followed by "1_42/zel7_3".
    return kRequestPathPrefix + sender + "/" + token;
}

// Matches the answer of a single request. RemoveMatch needs the same rule as AddMatch, so both
// take it from here.
std::string responseRule(const std::string& handle)
{
    return "type='signal',interface='" + std::string(kRequestInterface) + "',member='Response',path='" + handle + "'";
}

// --- the options dictionary a{sv}
class COptions {
public:
    // Opens the dictionary inside the caller's argument list. Until `close` has run, nothing else
    // may be appended to `args`, which must outlive this object since it is held by reference.
    explicit COptions(DBusMessageIter& args) : args_(args)
    {
        dbus_message_iter_open_container(&args_, DBUS_TYPE_ARRAY, "{sv}", &dict_);
    }
    void close() { dbus_message_iter_close_container(&args_, &dict_); }

    void addString(const char* key, const std::string& value)
    {
        // libdbus wants the address of the value, and for a string the value is the pointer, so it
        // needs a variable of its own.
        const char* text = value.c_str();
        entry(key, DBUS_TYPE_STRING_AS_STRING,
              [&](DBusMessageIter& v) { dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &text); });
    }
    void addBool(const char* key, bool value)
    {
        // D-Bus booleans are 32 bits wide in memory; passing the address of a one-byte bool would
        // make libdbus read past it.
        dbus_bool_t flag = value ? TRUE : FALSE;
        entry(key, DBUS_TYPE_BOOLEAN_AS_STRING,
              [&](DBusMessageIter& v) { dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &flag); });
    }
    // A path as the portal takes it: bytes with a closing zero.
    void addPath(const char* key, const std::string& path)
    {
        // Sent as bytes because a D-Bus string must be valid UTF-8, which a Linux path need not
        // be.
        entry(key, "ay", [&](DBusMessageIter& v) {
            DBusMessageIter bytes;
            dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &bytes);
            const char* data = path.c_str();
            // The extra one takes in the zero that c_str() ends with: "/tmp" goes out as 5 bytes.
            dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, int(path.size() + 1));
            dbus_message_iter_close_container(&v, &bytes);
        });
    }
    // One filter per extension: its label and the glob "*.<ext>".
    void addFilters(const CFileDialogRequest& request)
    {
        // The signature reads as a list of labels, each with a list of (kind, pattern) pairs. The
        // extension "png" becomes its label with the one pair (0, "*.png"), 0 being the kind for
        // globs.
        entry("filters", "a(sa(us))", [&](DBusMessageIter& v) {
            DBusMessageIter list;
            dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "(sa(us))", &list);
            for (size_t i = 0; i < request.extensions.size(); ++i) {
                const std::string& extension = request.extensions[i];
                const std::string label = CChooserRequest::filterLabel(request, i);
                const std::string glob = "*." + extension;
                const char* labelText = label.c_str();
                const char* globText = glob.c_str();
                dbus_uint32_t globKind = 0;
                DBusMessageIter filter, patterns, pattern;
                dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &filter);
                dbus_message_iter_append_basic(&filter, DBUS_TYPE_STRING, &labelText);
                dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns);
                dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
                dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &globKind);
                dbus_message_iter_append_basic(&pattern, DBUS_TYPE_STRING, &globText);
                // Containers close from the innermost outwards; a parent iterator must not be used
                // while its child is open.
                dbus_message_iter_close_container(&patterns, &pattern);
                dbus_message_iter_close_container(&filter, &patterns);
                dbus_message_iter_close_container(&list, &filter);
            }
            dbus_message_iter_close_container(&v, &list);
        });
    }

private:
    // Wraps one value as a dictionary entry: the key, then a variant holding what `fill` appends.
    // `fill` must append exactly one value of the type that `signature` names, or the message is
    // malformed.
    template<typename Fill> void entry(const char* key, const char* signature, Fill fill)
    {
        DBusMessageIter item, variant;
        dbus_message_iter_open_container(&dict_, DBUS_TYPE_DICT_ENTRY, nullptr, &item);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&item, DBUS_TYPE_VARIANT, signature, &variant);
        fill(variant);
        dbus_message_iter_close_container(&item, &variant);
        dbus_message_iter_close_container(&dict_, &item);
    }

    DBusMessageIter& args_;
    DBusMessageIter dict_;
};

// Builds the method call without sending it. The caller owns the returned message and must unref
// it; null means that it could not be allocated. The argument order of parent, title and options
// is fixed by the portal's interface.
DBusMessage* chooserCall(const CFileDialogRequest& request, const std::string& token)
{
    const bool save = request.kind == CFileDialogRequest::Kind::Save;
    DBusMessage* message = dbus_message_new_method_call(CPortalFileChooser::kPortalName, kPortalPath, kChooserInterface,
                                                        save ? "SaveFile" : "OpenFile");
    if (message == nullptr)
        return nullptr;
    const std::string parent = CPortalFileChooser::parentWindowText(request.parentWindow);
    const std::string title = CChooserRequest::title(request);
    const char* parentText = parent.c_str();
    const char* titleText = title.c_str();
    DBusMessageIter args;
    dbus_message_iter_init_append(message, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentText);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &titleText);

    COptions options(args);
    // Makes the portal name its request object after our token, so that the path from
    // `requestPath`, subscribed to before the call, is the one that answers.
    options.addString("handle_token", token);
    options.addBool("modal", true);
    switch (request.kind) {
    case CFileDialogRequest::Kind::Open:
        options.addBool("multiple", request.multiple);
        break;
    // A folder is asked for with OpenFile as well; this option makes the difference.
    case CFileDialogRequest::Kind::ChooseFolder:
        options.addBool("directory", true);
        break;
    case CFileDialogRequest::Kind::Save:
        if (!request.fileName.empty())
            options.addString("current_name", request.fileName);
        break;
    }
    // Filters are globs on file names, so a folder dialog goes without them.
    if (request.kind != CFileDialogRequest::Kind::ChooseFolder && !request.extensions.empty())
        options.addFilters(request);
    const std::string start = CChooserRequest::startFolder(request);
    if (!start.empty())
        options.addPath("current_folder", start);
    options.close();
    return message;
}

// The file paths of a response's "uris"; URIs that are no local files are
// left out.
std::vector<std::string> responsePaths(DBusMessageIter& results)
{
    std::vector<std::string> paths;
    // The iterator is expected on the a{sv} that follows the response code. Values of another type
    // are skipped here and below, so an odd answer yields fewer paths or none, never a misread
    // value.
    if (dbus_message_iter_get_arg_type(&results) != DBUS_TYPE_ARRAY)
        return paths;
    DBusMessageIter dict;
    for (dbus_message_iter_recurse(&results, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter item, variant, uris;
        dbus_message_iter_recurse(&dict, &item);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&item, &key);
        // The order counts: the key is compared first, then the iterator steps on to the value,
        // and only then is the value's type looked at.
        if (std::string(key) != "uris" || !dbus_message_iter_next(&item) ||
            dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse(&item, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY)
            continue;
        // Past the last element the type is DBUS_TYPE_INVALID, which ends the loop; an empty array
        // ends it at once.
        for (dbus_message_iter_recurse(&variant, &uris); dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&uris)) {
            const char* uri = nullptr;
            dbus_message_iter_get_basic(&uris, &uri);
            std::string path;
            if (CFileUri::toPath(uri, path))
                paths.push_back(std::move(path));
        }
    }
    return paths;
}

} // namespace

// `self_` lets posted tasks find out whether this object still exists: they hold it weakly, and
// the destructor sets the pointer inside to null.
CPortalFileChooser::CPortalFileChooser(CLoopHost& host, std::string busAddress)
    : busAddress_(std::move(busAddress)), link_(host), self_(std::make_shared<CPortalFileChooser*>(this))
{
    link_.setFilter([this](DBusMessage* message) { onMessage(message); });
}

CPortalFileChooser::~CPortalFileChooser()
{
    *self_ = nullptr;
    closeAll();
}

// The portal's notation for an X11 parent, in hexadecimal without "0x": window 255 gives "x11:ff".
// Window 0 gives an empty text, meaning no parent. The longest result, 4 characters, 16 digits and
// the zero, fits the buffer.
std::string CPortalFileChooser::parentWindowText(uint64_t window)
{
    if (window == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "x11:%llx", static_cast<unsigned long long>(window));
    return text;
}

// Reuses a link that is already open, so several dialogs share one connection. The error text is
// dropped, since `open` reports a failed connection simply as NoPortal.
bool CPortalFileChooser::connect()
{
    if (link_.isOpen())
        return true;
    std::string error;
    return link_.open(busAddress_.empty() ? CDBusLink::sessionBusAddress() : busAddress_, kBlockingTimeoutMs, error);
}

// The question goes to the bus and not to the portal, so asking does not start the service. A
// missing or malformed reply counts as no.
bool CPortalFileChooser::portalRuns()
{
    DBusMessage* ask = dbus_message_new_method_call(kBusServiceName, kBusObjectPath, kBusServiceName, "NameHasOwner");
    if (ask == nullptr)
        return false;
    const char* name = kPortalName;
    dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    std::string error;
    DBusMessage* reply = link_.call(ask, kBlockingTimeoutMs, error);
    dbus_message_unref(ask);
    dbus_bool_t owned = FALSE;
    if (reply != nullptr) {
        if (!dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID))
            owned = FALSE;
        dbus_message_unref(reply);
    }
    return owned != FALSE;
}

// NoPortal comes back only before anything was asked of the portal, so the caller can turn to
// another chooser. From then on the answer is Started even if sending fails: `done` then gets a
// cancelled result, and no second chooser should run for it.
CPortalFileChooser::Start CPortalFileChooser::open(const CFileDialogRequest& request, FileDialogDone done)
{
    if (!connect())
        return Start::NoPortal;
    if (!portalRuns()) {
        // Other dialogs may still wait for their answers on this link; closing it would cut them
        // off.
        if (requests_.empty())
            link_.close();
        return Start::NoPortal;
    }
    const uint64_t key = nextToken_++;
    // Process 1234 with key 5 gives "zel1234_5". The token becomes part of an object path, where
    // only letters, digits and underscores are allowed.
    const std::string token = "zel" + std::to_string(::getpid()) + "_" + std::to_string(key);
    CPending pending;
    pending.handle = requestPath(link_.uniqueName(), token);
    pending.done = std::move(done);
    // The subscription goes first: the bus handles a connection's messages
    // in order, so no response can pass it.
    subscribe(pending.handle, true);
    DBusMessage* message = chooserCall(request, token);
    // D-Bus serials are never 0, so 0 can stand for a call that was not sent.
    pending.callSerial = message != nullptr ? link_.send(message) : 0;
    if (message != nullptr)
        dbus_message_unref(message);
    if (pending.callSerial == 0) {
        // No entry was made in `requests_`, so `complete` will not do this clean-up: the rule, the
        // completion and the idle link are seen to here.
        subscribe(pending.handle, false);
        completion_.post(std::move(pending.done), CFileDialogCompletion::cancelled());
        postDropWhenIdle();
        return Start::Started;
    }
    requests_.emplace(key, std::move(pending));
    return Start::Started;
}

// Adds or removes the match rule for one request path. The bus is told not to reply, so nothing
// waits here and a refused rule goes unnoticed.
void CPortalFileChooser::subscribe(const std::string& handle, bool subscribed)
{
    DBusMessage* message =
        dbus_message_new_method_call(kBusServiceName, kBusObjectPath, kBusServiceName, subscribed ? "AddMatch" : "RemoveMatch");
    if (message == nullptr)
        return;
    const std::string rule = responseRule(handle);
    const char* ruleText = rule.c_str();
    dbus_message_append_args(message, DBUS_TYPE_STRING, &ruleText, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply(message, TRUE);
    link_.send(message);
    dbus_message_unref(message);
}

void CPortalFileChooser::onMessage(DBusMessage* message)
{
    // Replies and errors are told apart by message type, signals by interface and member. The
    // Disconnected signal is made by libdbus itself when the connection is lost.
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)
        onCallReply(message);
    else if (dbus_message_is_signal(message, kRequestInterface, "Response"))
        onResponse(message);
    else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        // The bus went away: nothing of the open requests can answer.
        while (!requests_.empty())
            complete(requests_.begin(), CFileDialogCompletion::cancelled());
        // `connect` opens a new link for the next request.
        link_.close();
    }
}

// Handles the reply to the call itself, found by the serial noted in `open`. A good reply does not
// end the request: it only names the request object, and the entry stays until the Response
// signal. An error ends it as cancelled, with the error's name in the notice.
void CPortalFileChooser::onCallReply(DBusMessage* message)
{
    const uint32_t serial = dbus_message_get_reply_serial(message);
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->second.callSerial != serial)
            continue;
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR) {
            const char* name = dbus_message_get_error_name(message);
            complete(it,
                     CFileDialogCompletion::cancelled(std::string("The file chooser failed: ") +
                                                      (name != nullptr ? name : "unknown error")));
            return;
        }
        // An older portal may answer on a path of its own.
        const char* handle = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID) &&
            it->second.handle != handle) {
            // The old rule goes before the handle is overwritten, because its text is rebuilt from
            // that handle.
            subscribe(it->second.handle, false);
            it->second.handle = handle;
            subscribe(it->second.handle, true);
        }
        return;
    }
}

// Handles the user's answer, matched to its request by the object path that sent it. A path with
// no entry, such as that of a request already completed, is ignored.
void CPortalFileChooser::onResponse(DBusMessage* message)
{
    const char* path = dbus_message_get_path(message);
    if (path == nullptr)
        return;
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->second.handle != path)
            continue;
        DBusMessageIter args;
        // Any value but 0 counts as cancelled, so a message without a leading number ends as
        // cancelled too.
        dbus_uint32_t response = 2;
        CFileDialogResult result;
        if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
            dbus_message_iter_get_basic(&args, &response);
            if (response == kResponseSuccess && dbus_message_iter_next(&args))
                result.paths = responsePaths(args);
        }
        result.cancelled = response != kResponseSuccess || result.paths.empty();
        if (result.cancelled)
            result.paths.clear();
        // This erases the entry, so the loop must not go on with `it`.
        complete(it, std::move(result));
        return;
    }
}

// Ends one request. The handle and callback are taken from the entry before it is erased, and `it`
// is invalid afterwards. The result is posted, so `done` does not run within the message handling.
void CPortalFileChooser::complete(std::map<uint64_t, CPending>::iterator it, CFileDialogResult result)
{
    subscribe(it->second.handle, false);
    completion_.post(std::move(it->second.done), std::move(result));
    requests_.erase(it);
    postDropWhenIdle();
}

void CPortalFileChooser::postDropWhenIdle()
{
    // Not inside the dispatch that completed the request.
    std::weak_ptr<CPortalFileChooser*> self = self_;
    // The state is checked when the task runs, not when it is posted: a dialog opened in between
    // keeps the link, and a chooser destroyed in between is left alone.
    CMainLoop::instance().post([self] {
        std::shared_ptr<CPortalFileChooser*> chooser = self.lock();
        if (chooser && *chooser != nullptr && (*chooser)->requests_.empty())
            (*chooser)->link_.close();
    });
}

// Asks the portal to take down each open dialog, then forgets the requests and their callbacks, so
// `done` is not called for them. The destructor runs this too; after an earlier call it finds no
// requests left.
void CPortalFileChooser::closeAll()
{
    for (auto& [key, pending] : requests_) {
        DBusMessage* close =
            dbus_message_new_method_call(kPortalName, pending.handle.c_str(), kRequestInterface, "Close");
        if (close == nullptr)
            continue;
        dbus_message_set_no_reply(close, TRUE);
        link_.send(close);
        dbus_message_unref(close);
    }
    requests_.clear();
    completion_.dropAll();
    // Comes last because the Close calls travel over this link. The match rules need no removal of
    // their own: the bus drops them with the connection.
    link_.close();
}

} // namespace zel
