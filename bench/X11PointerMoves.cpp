// The X11 backend's cost of pointer moves over an embedded view, on the X
// server of $DISPLAY (run it under xvfb-run -s -noreset; without a display
// it says so and measures nothing). 10,000 motion events are sent to the view's window
// and handled through the backend's run-loop path; the view's client asks
// the view's place on the screen at each one, as the editor's mouse
// dispatch does. Rows:
//   moves_10k        the 10,000 moves with the place asked at each
//   moves_10k_plain  the same moves, the client asking nothing: the
//                    reference; ratio = moves_10k over it (1 when a move
//                    costs no server round trip)
#include "Platform/CPlatformUI.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/X11Send.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace zel;

namespace {

constexpr int kMoves = 10000;

class CCountingClient : public CPlatformViewClient {
public:
    CCountingClient(CX11PlatformUI& ui, bool askPlace) : ui_(ui), askPlace_(askPlace) {}
    void onPaint(const CUIRect&) override {}
    void onPointer(const CPointerEvent& event) override
    {
        if (event.action != PointerAction::Move)
            return;
        if (askPlace_)
            benchmark::DoNotOptimize(ui_.rectOnScreen(view));
        ++moves;
    }
    bool onKey(const CKeyEvent&) override { return false; }
    void onDropFiles(const std::vector<std::string>&, const CUIPoint&) override {}

    ViewHandle view = kNoView;
    int moves = 0;

private:
    CX11PlatformUI& ui_;
    bool askPlace_;
};

// Milliseconds for kMoves motion events through the backend.
double timeMoves(bool askPlace)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t host = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, host, screen->root, 0, 0, 542, 208, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, host);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    CSelectLoopHost loop;
    CX11PlatformUI ui(loop);
    CCountingClient client(ui, askPlace);
    client.view = ui.attachView(host, CUISize{542, 208}, &client);
    const uint32_t window = ui.windowId(client.view);
    loop.runOnce(100);
    ui.rectOnScreen(client.view); // the first place is asked in any case

    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.event = window;
    motion.root = screen->root;
    motion.same_screen = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMoves; ++i) {
        motion.event_x = motion.root_x = int16_t(10 + i % 500);
        motion.event_y = motion.root_y = int16_t(10 + i % 190);
        sendEvent(c, false, window, XCB_EVENT_MASK_POINTER_MOTION, motion);
        if (i % 64 == 63)
            xcb_flush(c);
    }
    xcb_flush(c);
    loop.runUntil([&] { return client.moves >= kMoves; }, 60000);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (client.moves < kMoves) {
        std::fprintf(stderr, "bench_X11PointerMoves: only %d of %d moves arrived\n", client.moves, kMoves);
        std::exit(1);
    }
    ui.close(client.view);
    xcb_destroy_window(c, host);
    xcb_disconnect(c);
    return ms;
}

bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0')
        return true;
    std::fprintf(stderr, "bench_X11PointerMoves: no X display (run it under xvfb-run)\n");
    return false;
}

void moves10k(benchmark::State& state)
{
    if (!haveDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    // The best of the runs: the server's and the machine's noise only adds.
    double asked = 1e300, plain = 1e300;
    for (auto _ : state) {
        plain = std::min(plain, timeMoves(false));
        asked = std::min(asked, timeMoves(true));
    }
    state.counters["moves_10k_ms"] = asked;
    state.counters["moves_10k_plain_ms"] = plain;
    state.counters["ratio"] = asked / plain;
}
BENCHMARK(moves10k)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
