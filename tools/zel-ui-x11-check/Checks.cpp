/*
 * Runs the X11 backend against a real server and records in CRun whatever differs from what is
 * expected. The picture check paints one fixture through the headless and the X11 backend and
 * compares the pixels; the others count children, descriptors and watches after views open and
 * close, or kill a server under a live view. Each check builds its own session, but they all share
 * the one CMainLoop instance, whose posted tasks serve to prove that the loop still runs. The
 * benchmark only prints times and judges nothing.
 */
#include "CSession.h"
#include "CXvfbServer.h"
#include "Descriptors.h"
#include "common/PngFile.h"

#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CMainLoop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zel::x11check {

// Expects three bytes per pixel in both pictures, rows packed without padding, as rgbOf delivers
// them.
void compareWithHeadless(CRun& run, CSession& session, uint32_t window, const std::string& tag,
                         const std::vector<uint8_t>& expected, int32_t expectedWidth, int32_t expectedHeight)
{
    session.ui.pointerPosition(); // a round trip: the server has drawn what was sent
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grabbed;
    if (!session.probe.grab(window, width, height, grabbed)) {
        run.fail("GetImage of the " + tag + " window failed");
        return;
    }
    // Written before the comparison, so both pictures are there to look at when the sizes differ
    // and the check returns early.
    if (!run.outDir.empty()) {
        png::writeRgbFile(run.outDir + "/x11-" + tag + ".png", grabbed.data(), uint32_t(width), uint32_t(height));
        png::writeRgbFile(run.outDir + "/headless-" + tag + ".png", expected.data(), uint32_t(expectedWidth),
                          uint32_t(expectedHeight));
    }
    // The loop below uses one offset for both buffers, so it must not run on pictures of different
    // sizes.
    if (width != expectedWidth || height != expectedHeight) {
        run.fail("picture " + tag + format(": X window %g x %g, ", width, height) +
                 format("headless %g x %g", expectedWidth, expectedHeight));
        return;
    }
    // Counts pixels, not bytes: a pixel that is wrong in all three channels adds one.
    size_t differing = 0;
    for (size_t i = 0; i < grabbed.size(); i += 3)
        differing += std::memcmp(&grabbed[i], &expected[i], 3) != 0 ? 1 : 0;
    if (differing != 0)
        run.fail("picture " + tag + format(": %g pixels differ from the headless backend", double(differing)));
}

void checkPictures(CRun& run, double scale, bool allowShm)
{
    // The headless backend's picture of the fixture.
    CHeadlessPlatformUI headless;
    // The headless side has the final scale before its view is attached, while the X11 side is
    // opened at 1 and changed later. Equal pictures thus also show that a later change gives the
    // same result as starting at that scale.
    headless.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, scale}});
    CPatternClient expectedClient(headless, kFixtureSize);
    ViewHandle expectedView = headless.attachView(
        headless.addHostWindow({0, 0, kFixtureSize.width, kFixtureSize.height}), kFixtureSize, &expectedClient);
    expectedClient.setView(expectedView);
    // Dispatches only until the first paint. The bound of ten keeps a view that never paints from
    // hanging the check.
    for (int i = 0; i < 10 && expectedClient.paints == 0; ++i)
        CMainLoop::instance().dispatch();

    // Opened at 1; another scale is set by the host afterwards, as hosts do.
    CSession session(run.display, 1, allowShm);
    if (!session.connected(run))
        return;
    CPatternClient client(session.ui, kFixtureSize);
    ViewHandle view = openFixture(run, session, client);
    if (view == kNoView)
        return;
    if (scale != 1) {
        // Taken before the change, so that a paint made during setContentScale itself counts too.
        int paints = client.paints;
        session.ui.setContentScale(scale);
        session.waitFor([&] { return client.paints > paints; });
        // The client must hear of the change exactly once; a repeated notice fails just as a
        // missing one does.
        if (client.scaleChanges != 1 || session.ui.backingScale(view) != scale)
            run.fail("the content scale's change did not reach the view");
    }
    CHeadlessPlatformUI::CFramebuffer fb = headless.framebuffer(expectedView);
    // The tag names the picture files and the messages: scale 2 without shared memory gives
    // "2x-putimage".
    compareWithHeadless(run, session, session.ui.windowId(view), format("%gx", scale) + (allowShm ? "" : "-putimage"),
                        rgbOf(fb), fb.width, fb.height);
    session.ui.close(view);
}

void checkAttachCycles(CRun& run)
{
    CSession session(run.display, 1);
    if (!session.connected(run))
        return;
    CPatternClient client(session.ui, kFixtureSize);
    // Warm-up: the first connection loads what stays loaded.
    session.ui.close(openFixture(run, session, client));
    const int fdsBefore = settledDescriptorCount(-1, kDescriptorsSettleMs);
    for (int i = 0; i < 10; ++i) {
        ViewHandle view = openFixture(run, session, client);
        if (view == kNoView)
            return;
        session.ui.close(view);
        session.probe.sync();
    }
    // The condition is never true, so this simply runs the loop for 50 ms and lets outstanding
    // events be handled before counting.
    session.waitFor([] { return false; }, 50);
    if (int children = session.probe.childCount(session.hostWindow); children != 0)
        run.fail(format("after ten attach cycles the host window has %g children", children));
    if (int fds = settledDescriptorCount(fdsBefore, kDescriptorsSettleMs); fds != fdsBefore)
        run.fail(format("after ten attach cycles %g descriptors are open, before %g", fds, fdsBefore));
    if (session.ui.watchCount() != 0 || session.host.watchCount() != 0)
        run.fail("after ten attach cycles descriptors are still watched");

    // Two editors in one run loop: two connections, one main-loop watch.
    CX11PlatformUI second(session.host, CX11PlatformUI::COptions{run.display, {}});
    CPatternClient secondClient(second, kFixtureSize);
    ViewHandle a = openFixture(run, session, client);
    ViewHandle b = second.attachView(session.hostWindow, kFixtureSize, &secondClient);
    if (session.host.watchCount() != 3)
        run.fail(format("two editors hold %g watches (expected 3)", double(session.host.watchCount())));
    session.ui.close(a);
    // Closing one view takes away its connection's watch, 3 - 1 = 2: the sibling's connection and
    // the shared main-loop watch remain. The second close must bring the count to 0.
    if (session.host.watchCount() != 2)
        run.fail("closing one editor did not leave its sibling's watches");
    // The task can only run if the main-loop watch still works, which the count alone would not
    // show.
    bool ticked = false;
    CMainLoop::instance().post([&] { ticked = true; });
    session.waitFor([&] { return ticked; });
    if (!ticked)
        run.fail("the main loop stopped when one of two editors closed");
    second.close(b);
    if (session.host.watchCount() != 0)
        run.fail("descriptors still watched after both editors closed");

    // A host that destroys its window first: the view's client hears it once
    // and the backend lets its connection go.
    const uint32_t doomed = session.probe.makeHostWindow(int32_t(kFixtureSize.width), int32_t(kFixtureSize.height));
    CPatternClient orphan(session.ui, kFixtureSize);
    ViewHandle view = session.ui.attachView(doomed, kFixtureSize, &orphan);
    orphan.setView(view);
    if (view == kNoView || !session.waitFor([&] { return orphan.paints > 0; })) {
        run.fail("the view in the second host window was never painted");
        return;
    }
    // The window is destroyed over the probe's connection, so the backend can learn of it only
    // from the server, while the loop runs.
    session.probe.destroyWindow(doomed);
    session.waitFor([&] { return orphan.destroyed > 0; });
    session.ui.close(view); // the handle is gone: nothing happens
    if (orphan.destroyed != 1)
        run.fail(format("a view whose host window went was told %g times", orphan.destroyed));
    if (session.host.watchCount() != 0)
        run.fail("descriptors still watched after the host destroyed the last view");
}

// A server of our own, to kill.
void checkLostConnection(CRun& run)
{
    // Declared outside the block below, so the session and its connection are gone before the
    // server object is.
    CXvfbServer server;
    if (server.display().empty()) {
        run.fail("cannot start Xvfb for the lost-connection check");
        return;
    }
    const std::string& display = server.display();
    {
        CSession session(display, 1);
        if (!session.connected(run))
            return;
        CPatternClient client(session.ui, kFixtureSize);
        ViewHandle view = openFixture(run, session, client);
        // The server gets no chance to say goodbye: the backend has to notice the broken
        // connection by itself while the loop runs.
        server.kill();
        session.waitFor([&] { return !session.ui.connected(); });
        if (session.ui.connected())
            run.fail("the backend did not notice the lost connection");
        // The host goes on: redraws do nothing, the main loop still runs.
        session.ui.requestRedraw(view, {0, 0, 10, 10});
        bool ran = false;
        CMainLoop::instance().post([&] { ran = true; });
        session.waitFor([&] { return ran; });
        if (!ran)
            run.fail("the main loop stopped after the lost connection");
        // Exactly one line containing "lost" is expected. None would mean a silent failure,
        // several that the backend reports the same loss again and again.
        size_t lost = 0;
        for (const std::string& line : session.log)
            lost += line.find("lost") != std::string::npos ? 1 : 0;
        if (lost != 1)
            run.fail(format("the lost connection was logged %g times", double(lost)));
        // Closing must still work without a server and give up the remaining watches, or the
        // host's loop would go on polling a dead descriptor.
        session.ui.close(view);
        if (session.host.watchCount() != 0)
            run.fail("descriptors still watched after closing on a lost connection");
    }
}

namespace {

// Milliseconds per full frame presented through the backend, from the
// redraw request to the server having drawn it.
double timeFullFrames(CRun& run, bool allowShm, bool& usedShm)
{
    using Clock = std::chrono::steady_clock;
    const CUISize size{1084, 416};
    CSelectLoopHost host;
    CX11PlatformUI ui(host, CX11PlatformUI::COptions{run.display, {}, allowShm});
    CProbe probe(run.display);
    uint32_t hostWindow = probe.makeHostWindow(int32_t(size.width), int32_t(size.height));
    CPatternClient client(ui, size);
    client.reusePattern = true;
    ViewHandle view = ui.attachView(hostWindow, size, &client);
    client.setView(view);
    // The first paint stays outside the timing, so the cost of connecting and attaching does not
    // count.
    host.runUntil([&] { return client.paints > 0; }, kWaitMs);
    // allowShm is only a permission. What the view really uses is read back, so that the printed
    // label fits the measurement.
    usedShm = ui.presentsWithShm(view);
    constexpr int kFrames = 200;
    auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        // The next request waits for this frame's paint, so requests can't merge into one paint
        // and all frames are really made.
        int before = client.paints;
        ui.requestRedraw(view, {0, 0, size.width, size.height});
        host.runUntil([&] { return client.paints > before; }, kWaitMs);
        ui.pointerPosition(); // a round trip: the server has drawn it
    }
    // The mean over all frames, round trips included: 500 ms for 200 frames gives 2.5 ms.
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
    ui.close(view);
    probe.destroyWindow(hostWindow);
    return ms;
}

} // namespace

void runBench(CRun& run)
{
    using Clock = std::chrono::steady_clock;
    bool shm = false, put = false;
    double shmMs = timeFullFrames(run, true, shm);
    double putMs = timeFullFrames(run, false, put);
    // The plain reference: copying the frame once in memory.
    constexpr int kCopies = 200;
    // One frame at four bytes per pixel, 1084 * 416 * 4 = 1803776 bytes, the size timeFullFrames
    // presents at scale 1.
    std::vector<uint8_t> a(size_t(1084 * 416 * 4), 1), b(a.size());
    auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(b.data(), a.data(), a.size());
        // Changes the source using a byte just copied, so each copy depends on the one before and
        // none can be dropped as a repeat.
        a[size_t(i)] = b[size_t(i) + 1];
    }
    double copyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kCopies;
    // The ratio makes runs on different machines comparable: 3 ms per frame against 0.5 ms per
    // copy prints as 6.0.
    std::printf("full 1084 x 416 frame presented, %s: %.3f ms (%.1f x a memcpy of the frame, %.3f ms)\n",
                shm ? "MIT-SHM" : "PutImage (no MIT-SHM offered)", shmMs, shmMs / copyMs, copyMs);
    std::printf("full 1084 x 416 frame presented, PutImage: %.3f ms (%.1f x the memcpy)\n", putMs, putMs / copyMs);
}

} // namespace zel::x11check
