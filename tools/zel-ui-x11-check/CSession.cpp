/*
 * Sets up what a check works with: an X11 backend on a select loop, plus a probe with its own
 * connection that owns the host window. openFixture attaches the pattern client to that window and
 * lets waitFor drive the loop until a paint arrives. Failures are collected in CRun and do not
 * stop the program.
 */
#include "CSession.h"

#include <chrono>
#include <cstring>
#include <cstdio>

namespace zel::x11check {

// The arguments are doubles, so counts need %g as well. Text beyond 255 characters is cut.
std::string format(const char* fmt, double a, double b, double c, double d)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

// The backend may log while it is being constructed; that works because log is declared before ui.
CSession::CSession(const std::string& display, double scale, bool allowShm)
    : ui(host,
         CX11PlatformUI::COptions{display,
                                  [this](std::string_view l) {
                                      std::fprintf(stderr, "backend: %.*s\n", int(l.size()), l.data());
                                      log.emplace_back(l);
                                  },
                                  allowShm}),
      probe(display)
{
    if (probe.valid())
        hostWindow = probe.makeHostWindow(int32_t(kFixtureSize.width * kLargestScale),
                                          int32_t(kFixtureSize.height * kLargestScale));
    ui.setContentScale(scale);
}

bool CSession::connected(CRun& run) const
{
    if (probe.valid())
        return true;
    run.fail("the check's probe cannot connect to the display");
    return false;
}

// The condition is tested before the deadline, so it is evaluated at least once even with a
// timeout of 0.
bool CSession::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        host.runOnce(kSliceMs);
    }
    return true;
}

ViewHandle openFixture(CRun& run, CSession& session, CPatternClient& client)
{
    ViewHandle view = session.ui.attachView(session.hostWindow, kFixtureSize, &client);
    client.setView(view);
    if (view == kNoView) {
        run.fail("attachView failed (host window " + std::to_string(session.hostWindow) + ")");
        return view;
    }
    int before = client.paints;
    // On a timeout the view is still returned, so the caller has to close it.
    if (!session.waitFor([&] { return client.paints > before; }))
        run.fail("the attached view was never painted");
    return view;
}

std::vector<uint8_t> rgbOf(const CHeadlessPlatformUI::CFramebuffer& fb)
{
    // Rows are stride bytes apart in the source but packed here: with a width of 300, pixel (2, 1)
    // starts at (300 + 2) * 3 = 906.
    std::vector<uint8_t> rgb(size_t(fb.width) * size_t(fb.height) * 3);
    for (int32_t y = 0; y < fb.height; ++y)
        for (int32_t x = 0; x < fb.width; ++x)
            std::memcpy(&rgb[(size_t(y) * size_t(fb.width) + size_t(x)) * 3],
                        fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4, 3);
    return rgb;
}

void CRun::fail(const std::string& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    failures.push_back(what);
}

} // namespace zel::x11check
