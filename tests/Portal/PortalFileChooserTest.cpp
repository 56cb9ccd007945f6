/*
 * Sends file dialog requests through the desktop chooser to a fake portal on the fixture's bus and
 * checks both directions: which method, title, parent window and options reach the portal, and
 * which result comes back from its answer. A portal test queues its answer before it runs the
 * request, then reads the recorded calls. Chooser, portal and loop host are shared within a test,
 * so the number of descriptors the host watches also shows whether the portal connection was
 * dropped. The last three tests need no portal: they check the bus address, the parent window text
 * and the URI decoding directly.
 */
#include "ChooserFixture.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/Portal/CFileUri.h"
#include "Platform/Portal/CPortalFileChooser.h"
#include "UI/CFileDialog.h"
#include "support/ZelTest.h"
#include "support/portal/CFakePortal.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <map>

namespace zel::test {
namespace {

using Kind = CFileDialogRequest::Kind;
using Options = std::map<std::string, std::string>;

class Portal : public ChooserTest {
protected:
    // The base fixture goes first because the portal takes its address from the bus. Without a bus
    // the portal stays null, and TearDown checks the bus again for the same reason.
    void SetUp() override
    {
        ChooserTest::SetUp();
        if (bus == nullptr)
            return;
        portal = std::make_unique<CFakePortal>(bus->address());
        ASSERT_TRUE(portal->ok()) << "the fake portal did not get its name";
        install("zenity"); // never run while the portal answers
    }
    void TearDown() override
    {
        // The installed program serves as a trap: a request that fell back to it instead of using
        // the portal would show up here, whichever test made it.
        if (bus != nullptr) {
            EXPECT_EQ(chooserRuns(), "");
        }
        // The portal is released after the base teardown, so it is still there while the rest is
        // taken down.
        ChooserTest::TearDown();
        portal.reset();
    }

    // The options of a call without its token (checked to be there).
    static Options withoutToken(CFakePortal::CCall call)
    {
        // The call is a copy, so the recorded one keeps its token. A missing token reads as an
        // empty string here and fails the check. The token differs from call to call, so it has to
        // go before the options can be compared as a whole.
        EXPECT_FALSE(call.options["handle_token"].empty());
        call.options.erase("handle_token");
        return call.options;
    }

    std::unique_ptr<CFakePortal> portal;
};

TEST_F(Portal, OpenAsksOpenFileWithFiltersMultipleAndTheStartFolder)
{
    const std::string folder = bus->makeFolder("presets");
    CFileDialogRequest request = dialogRequest(Kind::Open);
    request.multiple = true;
    // Extensions and descriptions pair up by index: "cbf" with "Compressed bank files" becomes
    // "Compressed bank files:*.cbf", and the pairs are joined with a semicolon.
    request.extensions = {"cbf", "cpf"};
    request.descriptions = {"Compressed bank files", "Compressed preset files"};
    request.folder = folder;
    request.parentWindow = 0x3a0001e;
    // The first value is the portal's response code, where 0 means success; the chosen URIs
    // follow.
    portal->queueAnswer({0, {"file:///x/y/a.cbf", "file:///x/y/b.cbf"}});

    const CFileDialogResult result = run(request);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.paths, (std::vector<std::string>{"/x/y/a.cbf", "/x/y/b.cbf"}));
    EXPECT_EQ(result.notice, "");

    ASSERT_EQ(portal->calls().size(), 1u);
    const CFakePortal::CCall call = portal->calls()[0];
    EXPECT_EQ(call.method, "OpenFile");
    EXPECT_EQ(call.parentWindow, "x11:3a0001e");
    EXPECT_EQ(call.title, "Open");
    // Whole maps are compared, so an unexpected extra option fails as well as a missing one. The
    // folder's expected ending is two characters, a backslash and a 0, not a zero byte.
    EXPECT_EQ(withoutToken(call),
              (Options{{"current_folder", folder + "\\0"},
                       {"filters", "Compressed bank files:*.cbf;Compressed preset files:*.cpf"},
                       {"modal", "true"},
                       {"multiple", "true"}}));
}

TEST_F(Portal, SaveAsksSaveFileWithTheNameAndAnExistingFolderOnly)
{
    const std::string folder = bus->makeFolder("save");
    CFileDialogRequest request = dialogRequest(Kind::Save);
    request.fileName = "caf\xC3\xA9 preset";
    request.extensions = {"cpf"};
    request.folder = folder;
    request.title = "Save Preset";
    portal->queueAnswer({0, {"file:///home/u/caf%C3%A9%20preset.cpf"}});
    EXPECT_EQ(run(request).paths, (std::vector<std::string>{"/home/u/caf\xC3\xA9 preset.cpf"}));

    // The same request runs twice more with only the folder changed. A relative or missing folder
    // must drop the folder option and still let the dialog open with the rest.
    request.folder = ".";
    portal->queueAnswer({0, {"file:///home/u/b.cpf"}});
    run(request);
    request.folder = folder + "/missing";
    portal->queueAnswer({0, {"file:///home/u/c.cpf"}});
    run(request);

    const std::vector<CFakePortal::CCall> calls = portal->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    EXPECT_EQ(calls[0].parentWindow, "");
    EXPECT_EQ(calls[0].title, "Save Preset");
    // With no descriptions given, the extension labels its own filter: "cpf" becomes "cpf:*.cpf".
    const Options expected = {{"current_name", "caf\xC3\xA9 preset"}, {"filters", "cpf:*.cpf"}, {"modal", "true"}};
    Options withFolder = expected;
    withFolder["current_folder"] = folder + "\\0";
    EXPECT_EQ(withoutToken(calls[0]), withFolder);
    EXPECT_EQ(withoutToken(calls[1]), expected) << "a relative folder";
    EXPECT_EQ(withoutToken(calls[2]), expected) << "a missing folder";
}

TEST_F(Portal, AFolderRequestAsksOpenFileForADirectory)
{
    CFileDialogRequest request = dialogRequest(Kind::ChooseFolder);
    request.extensions = {"cpf"}; // no filters for folders
    portal->queueAnswer({0, {"file:///x/y"}});
    EXPECT_EQ(run(request).paths, (std::vector<std::string>{"/x/y"}));
    ASSERT_EQ(portal->calls().size(), 1u);
    EXPECT_EQ(portal->calls()[0].method, "OpenFile");
    EXPECT_EQ(portal->calls()[0].title, "Choose Folder");
    EXPECT_EQ(withoutToken(portal->calls()[0]), (Options{{"directory", "true"}, {"modal", "true"}}));
}

TEST_F(Portal, OnlyLocalFileUrisComeBackDecoded)
{
    // Two of the four are dropped without failing the request: the web address and the file on
    // another host. The other two keep their order, and "localhost" counts as this machine.
    portal->queueAnswer({0,
                         {"file:///home/u/My%20Presets/a%C3%A9.cpf", "https://example.org/x.cpf",
                          "file://localhost/tmp/b.cpf", "file://elsewhere/c.cpf"}});
    const CFileDialogResult result = run(dialogRequest(Kind::Open));
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.paths, (std::vector<std::string>{"/home/u/My Presets/a\xC3\xA9.cpf", "/tmp/b.cpf"}));

    // When nothing is left after that filtering, the result is a cancel rather than a success with
    // no paths.
    portal->queueAnswer({0, {"https://example.org/x.cpf"}});
    EXPECT_TRUE(run(dialogRequest(Kind::Open)).cancelled) << "nothing local was chosen";
}

TEST_F(Portal, ResponsesOtherThanSuccessCancel)
{
    for (uint32_t response : {1u, 2u}) {
        // A URI is sent along on purpose: with a response other than 0 it must not reach the
        // result.
        portal->queueAnswer({response, {"file:///x/y/a.cbf"}});
        const CFileDialogResult result = run(dialogRequest(Kind::Open));
        EXPECT_TRUE(result.cancelled) << response;
        EXPECT_TRUE(result.paths.empty()) << response;
        EXPECT_EQ(result.notice, "") << response;
    }
}

TEST_F(Portal, RequestsOpenAtTheSameTimeKeepTheirOwnTokensAndAnswers)
{
    portal->queueAnswer({0, {"file:///first.cpf"}});
    portal->queueAnswer({0, {"file:///second.cpf"}});
    std::vector<std::string> results(2);
    // Both requests are opened before the test runs the loop, so they overlap. Each callback holds
    // its own index, so a swapped answer would land in the wrong slot.
    for (int i = 0; i < 2; ++i)
        chooser->open(dialogRequest(Kind::Open),
                      [&results, i](const CFileDialogResult& r) { results[size_t(i)] = r.paths.at(0); });
    EXPECT_TRUE(host.runUntil([&] { return !results[0].empty() && !results[1].empty(); }, 5000));
    EXPECT_EQ(results, (std::vector<std::string>{"/first.cpf", "/second.cpf"}));
    const std::vector<CFakePortal::CCall> calls = portal->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].options.at("handle_token"), calls[1].options.at("handle_token"));
}

TEST_F(Portal, TheConnectionLeavesTheLoopHostWhenTheLastRequestCompleted)
{
    portal->queueAnswer({0, {"file:///x.cpf"}});
    run(dialogRequest(Kind::Open));
    // The request's completion may come before the connection has left the host, so the count is
    // waited for instead of being checked at once.
    EXPECT_TRUE(host.runUntil([&] { return host.watchCount() == 1; }, 2000)) << "only the main loop is left";
}

TEST_F(Portal, CloseAllClosesTheOpenRequestsAndNothingCompletes)
{
    // No answer is queued, so the request is still open when it is closed below.
    bool completed = false;
    chooser->open(dialogRequest(Kind::Save), [&](const CFileDialogResult&) { completed = true; });
    ASSERT_TRUE(portal->waitForCalls(1));
    idle(50); // the call's reply arrives
    EXPECT_EQ(chooser->openCount(), 1u);
    chooser->closeAll();
    // Checked without running the loop in between: closeAll itself has to remove the descriptor.
    EXPECT_EQ(host.watchCount(), 1u) << "the connection's descriptor is no longer watched";
    ASSERT_TRUE(portal->waitForCloses(1));
    EXPECT_EQ(portal->closedHandles(), (std::vector<std::string>{portal->calls()[0].handle}));
    // Gives a late completion the chance to arrive; without this the check below would prove
    // little.
    idle(50);
    EXPECT_FALSE(completed);
    EXPECT_EQ(chooser->openCount(), 0u);
}

// A desktop whose file dialogs are the desktop's chooser, as the X11
// backend's are.
class CChooserDesktop : public CHeadlessPlatformUI {
public:
    explicit CChooserDesktop(CLinuxFileChooser& chooser) : chooser_(chooser) {}
    void openFileDialog(const CFileDialogRequest& request, FileDialogDone done) override
    {
        chooser_.open(request, std::move(done));
    }
    void closeFileDialogs() override { chooser_.closeAll(); }

private:
    // Not owned: the chooser must outlive this object.
    CLinuxFileChooser& chooser_;
};

TEST_F(Portal, UnloadingTheServiceClosesItsPortalRequests)
{
    CChooserDesktop desktop(*chooser);
    // The service's dialog now travels through this desktop to the chooser and on to the portal,
    // so the shutdown below is tested over the same path.
    CPlatformUI* previousUi = CPlatformUI::setInstance(&desktop);
    CFileDialog::startup();
    CFileDialog::CRequest request;
    request.mode = CFileDialog::kModeSave;
    request.resultEvent = "file-chosen";
    ASSERT_OK(CFileDialog::instance()->openDialog(nullptr, request));
    ASSERT_TRUE(host.runUntil([&] { return portal->calls().size() == 1; }, 5000));
    idle(50);

    CFileDialog::shutdown();
    ASSERT_TRUE(portal->waitForCloses(1));
    EXPECT_EQ(portal->closedHandles(), (std::vector<std::string>{portal->calls()[0].handle}));
    EXPECT_EQ(host.watchCount(), 1u) << "only the main loop is left";
    // The desktop is local to this test, so the global instance goes back to the previous one.
    CPlatformUI::setInstance(previousUi);
}

// An explicit socket address wins. An "autolaunch:" address is treated like an unset one: the
// lookup turns to the socket named "bus" in the runtime folder, and gives an empty text when there
// is none.
TEST(SessionBus, TheAddressComesFromTheEnvironmentAndNeverLaunchesABus)
{
    // A runtime folder with the per-user bus socket.
    char pattern[] = "/tmp/zel-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string runtime = pattern, socketPath = runtime + "/bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The copy adds no terminator; the zeroed structure and the byte held back provide it.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding creates the socket file. Nothing listens on it, so a connection would be refused:
    // the expected address must come from the socket's presence alone.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const char* saved[] = {std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")};
    const bool had[] = {saved[0] != nullptr, saved[1] != nullptr};
    // The texts are copied because changing the environment can invalidate the pointers from
    // getenv. The flags keep an unset variable apart from an empty one, so that it is unset again
    // at the end.
    const std::string savedText[] = {had[0] ? saved[0] : "", had[1] ? saved[1] : ""};
    struct Case {
        const char* busAddress; // null: unset
        const char* runtimeDir;
        std::string expected;
    };
    const Case cases[] = {
        {"unix:path=/run/user/7/bus", runtime.c_str(), "unix:path=/run/user/7/bus"},
        {"autolaunch:", runtime.c_str(), "unix:path=" + socketPath},
        {nullptr, runtime.c_str(), "unix:path=" + socketPath},
        {nullptr, "/nonexistent", ""},
        {"autolaunch:", nullptr, ""},
    };
    for (const Case& c : cases) {
        c.busAddress ? ::setenv("DBUS_SESSION_BUS_ADDRESS", c.busAddress, 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        c.runtimeDir ? ::setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(CDBusLink::sessionBusAddress(), c.expected) << (c.busAddress ? c.busAddress : "(unset)");
    }
    had[0] ? ::setenv("DBUS_SESSION_BUS_ADDRESS", savedText[0].c_str(), 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    had[1] ? ::setenv("XDG_RUNTIME_DIR", savedText[1].c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    ::close(listener);
    ::unlink(socketPath.c_str());
    ::rmdir(runtime.c_str());
}

TEST(PortalParent, TheParentWindowIsItsLowerCaseHexadecimalId)
{
    // Window 0 stands for no parent and gives an empty text, not "x11:0".
    EXPECT_EQ(CPortalFileChooser::parentWindowText(0), "");
    EXPECT_EQ(CPortalFileChooser::parentWindowText(0x3A0001E), "x11:3a0001e");
}

TEST(FileUri, LocalFileUrisArePercentDecoded)
{
    struct Case {
        const char* uri;
        bool local;
        const char* path;
    };
    // Decoding happens once: "%25b" becomes "%b" and stops there, while "%2f" does become a slash.
    // "file:/tmp/x" is refused because it lacks the two slashes before the host part. A cut-off
    // escape, one with non-hexadecimal digits and an encoded zero byte, which would end a C string
    // early, each refuse the whole URI.
    const Case cases[] = {
        {"file:///home/u/My%20Presets/a%C3%A9.cpf", true, "/home/u/My Presets/a\xC3\xA9.cpf"},
        {"file://localhost/tmp/x%2fy", true, "/tmp/x/y"},
        {"file:///a%25b", true, "/a%b"},
        {"file://host/tmp/x", false, ""},
        {"https://example.org/x.cpf", false, ""},
        {"file:/tmp/x", false, ""},
        {"file:///bad%2", false, ""},
        {"file:///bad%zz", false, ""},
        {"file:///zero%00byte", false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a refused URI clears the output instead of leaving the
        // old path in it.
        std::string path = "stale";
        EXPECT_EQ(CFileUri::toPath(c.uri, path), c.local) << c.uri;
        EXPECT_EQ(path, c.path) << c.uri;
    }
}

} // namespace
} // namespace zel::test
