// The editor check: open and close the bundle's editor view in a parent X
// window, on the tool's own run loop, and compare its first frame.
#include "EditorCheck.h"

#include "CHostRunLoop.h"
#include "CProbe.h"
#include "Descriptors.h"
#include "EditorWindows.h"
#include "XErrorWatch.h"
#include "common/PngFile.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <vector>

namespace zel::vst3host {

namespace {

// Opens and closes the plug-in's editor repeatedly in one host window and checks that each open
// looks like the first and leaves nothing behind. Handler, timer and descriptor counts are taken
// as baselines early on and compared after each close, while grabs of the window are compared with
// the first open's frame. The instance, window and run loop live in an inner scope, so they are
// gone before X errors are counted. Only then is the first frame compared with the golden picture
// or written as the new one. Without a usable display the check is skipped.
constexpr int kFirstPaintMs = 5000;
constexpr int kWindowChangeMs = 2000;
constexpr int kChannelTolerance = 2;
// Half a percent of all pixels: in a picture of 1000 by 600, up to 3000 may differ.
constexpr double kMaxDifferingShare = 0.005;

// Pixels are packed as three bytes each. No bytes at all stands for "no picture", which the
// functions below use as their failure value.
struct CGrab {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
    bool empty() const { return rgb.empty(); }
};

// How far a grab is from the expected picture.
struct CImageDifference {
    bool sameSize = false;
    size_t differing = 0; // pixels with any channel off
    int32_t largest = 0;  // the largest difference of one channel
    double share = 0.0;
    // Both limits must hold: a single pixel that is 3 off fails, and so does a difference of 1
    // spread over more than 0.5 % of the pixels.
    bool withinTolerance() const { return sameSize && largest <= kChannelTolerance && share <= kMaxDifferingShare; }
    std::string text() const
    {
        if (!sameSize)
            return "the sizes differ";
        char line[160];
        std::snprintf(line, sizeof line, "%zu pixels differ (%.3f %%), by at most %d per channel", differing,
                      share * 100.0, largest);
        return line;
    }
};

CImageDifference compare(const CGrab& expected, const CGrab& actual)
{
    CImageDifference d;
    // The byte counts are compared as well, because the loop below indexes both pictures by the
    // length of one. Two empty pictures do not count as equal.
    d.sameSize = expected.width == actual.width && expected.height == actual.height &&
        expected.rgb.size() == actual.rgb.size() && !expected.empty();
    if (!d.sameSize)
        return d;
    for (size_t p = 0; p + 2 < actual.rgb.size(); p += 3) {
        int32_t worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int32_t(expected.rgb[p + c]) - int32_t(actual.rgb[p + c])));
        // A pixel counts as differing even when it is within the channel tolerance. With 10,10,10
        // against 11,10,12 the worst channel is 2, so the pixel adds to the share but does not
        // fail by itself.
        d.differing += worst > 0 ? 1 : 0;
        d.largest = std::max(d.largest, worst);
    }
    d.share = double(d.differing) / (double(actual.width) * double(actual.height));
    return d;
}

// The host's window starts black: any other pixel is the editor's.
bool painted(const CGrab& grab)
{
    // An editor that drew nothing but pure black would be taken for one that has not painted yet.
    return std::any_of(grab.rgb.begin(), grab.rgb.end(), [](uint8_t v) { return v != 0; });
}

std::string outputPath(const std::string& golden, const char* suffix)
{
    const char* folder = std::getenv("ZEL_TEST_OUTPUT");
    // Without a slash, find_last_of returns npos, and adding 1 wraps it to 0, so the whole name is
    // kept. "golden/editor.png" gives the stem "editor".
    std::string stem = golden.substr(golden.find_last_of('/') + 1);
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    return std::string(folder != nullptr && *folder != '\0' ? folder : ".") + "/" + stem + suffix;
}

// Owns what one host needs for the editor: run loop, host object, instance and parent window.
// Calls go create, then openClose per cycle with numbers from 0, then destroy. The member order
// matters, since the loop is declared first and so outlives the host object and the instance that
// use it.
class CEditorRun {
public:
    CEditorRun(x11check::CProbe& probe, CReport& report, const CEditorCheckOptions& options)
        : probe_(probe), report_(report), options_(options)
    {
    }
    ~CEditorRun()
    {
        if (parent_ != 0)
            probe_.destroyWindow(parent_);
    }

    bool create(IPluginFactory* factory)
    {
        std::string error;
        if (!instance_.create(factory, &host_, nullptr, error)) {
            report_.expect(false, error);
            return false;
        }
        // Taken after creation, because the instance may hold registrations of its own. Closing
        // the editor must return to these counts, while destroy expects zero.
        baseHandlers_ = loop_.eventHandlerCount();
        baseTimers_ = loop_.timerCount();
        return true;
    }

    // One open, a run of `runMs` and a close.
    void openClose(int cycle)
    {
        const std::string at = " (open " + std::to_string(cycle + 1) + ")";
        IPlugView* view = instance_.controller->createView(ViewType::kEditor);
        report_.expect(view != nullptr, "createView(\"editor\") gives a view" + at);
        if (view == nullptr)
            return;
        report_.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
                       "the view embeds in an X window" + at);
        ViewRect size;
        report_.expect(view->getSize(&size) == kResultOk && size.getWidth() > 0 && size.getHeight() > 0,
                       "getSize gives the editor's size" + at);
        // The host window is made once, at the size of the first open, and reused, so later opens
        // are tested in a window that has already held an editor.
        if (parent_ == 0) {
            size_ = size;
            parent_ = probe_.makeHostWindow(size.getWidth(), size.getHeight());
            // The pointer off the window, as the goldens are drawn.
            probe_.moveTo(size.getWidth() + 40, size.getHeight() + 40);
        }
        report_.expect(size.getWidth() == size_.getWidth() && size.getHeight() == size_.getHeight(),
                       "every open has the first one's size" + at);
        report_.expect(view->setFrame(&loop_) == kResultOk, "setFrame" + at);
        // The platform type expects the X window's number itself, carried in the pointer argument,
        // not the address of a variable.
        const tresult attached =
            view->attached(reinterpret_cast<void*>(uintptr_t(parent_)), kPlatformTypeX11EmbedWindowID);
        report_.expect(attached == kResultOk, "attached" + at);
        if (attached == kResultOk) {
            report_.expect(loop_.eventHandlerCount() > baseHandlers_,
                           "the editor watches its descriptors through the host's run loop" + at);
            // The loop has to run while waiting, since the editor's window may appear only after
            // its events have been handled.
            report_.expect(loop_.runUntil([&] { return probe_.childCount(parent_) == 1; }, kWindowChangeMs),
                           "the main window opens as the one child of the host's window" + at);
            const CGrab frame = firstFrame();
            report_.expect(!frame.empty(), "the editor paints within 5 s" + at);
            // The first open supplies the reference for later ones and is returned for the golden
            // comparison. A later open without a picture has already failed above and is not
            // compared.
            if (cycle == 0) {
                first_ = frame;
            } else if (!frame.empty()) {
                const CImageDifference d = compare(first_, frame);
                report_.expect(d.withinTolerance(), "the first frame is the first open's: " + d.text() + at);
            }
            loop_.runFor(options_.runMs);
            if (options_.everyWindow)
                openEveryWindow(probe_, loop_, report_, at);
            // Left to the last open, because it changes the view's scale and resizes the shared
            // host window.
            if (options_.contentScale && cycle == options_.cycles - 1)
                checkContentScale(view, at);
            report_.expect(view->removed() == kResultOk, "removed" + at);
            report_.expect(loop_.runUntil([&] { return probe_.childCount(parent_) == 0; }, kWindowChangeMs),
                           "the main window is gone from the host's window" + at);
            if (options_.everyWindow) {
                std::string open;
                report_.expect(loop_.runUntil([&] { return (open = viewableWindows(probe_)).empty(); },
                                              kWindowChangeMs),
                               "the editor's other windows close with the view, open: " + open + at);
            }
        }
        // Outside the attached branch on purpose: a view that failed to attach must not leave
        // registrations either.
        report_.expect(loop_.eventHandlerCount() == baseHandlers_ && loop_.timerCount() == baseTimers_,
                       "the run loop holds no handler of the editor's" + at);
        // The frame is withdrawn before the view is released, so the view no longer refers to the
        // run loop.
        view->setFrame(nullptr);
        // release returns the remaining references. Anything above 0 means that something else
        // still holds the view.
        report_.expect(view->release() == 0, "the view goes with the host's reference" + at);
        // The first open makes what the module keeps for the process (its
        // main loop's timer descriptor); every later close leaves as many
        // descriptors open as the first, each counted once the process is
        // settled (the file chooser's help check, asked as the editor opens,
        // ended).
        const int descriptors =
                x11check::settledDescriptorCount(cycle == 0 ? -1 : descriptors_, x11check::kDescriptorsSettleMs);
        // The first close sets the baseline, so the comparison below can fail only from the second
        // open on.
        if (cycle == 0)
            descriptors_ = descriptors;
        report_.expect(descriptors == descriptors_,
                       "as many descriptors open as after the first close: " + std::to_string(descriptors) + at);
    }

    void destroy()
    {
        instance_.destroy();
        // Once the instance has ended, its own registrations must be gone as well, so the expected
        // count is zero rather than the baseline.
        report_.expect(loop_.eventHandlerCount() == 0 && loop_.timerCount() == 0,
                       "the terminated instance leaves nothing in the run loop");
        report_.expect(loop_.refusals() == 0, "every registration with the run loop was valid");
    }

    const CGrab& first() const { return first_; }

private:
    // The host's content scale of 2: the view asks the frame for twice its
    // size, and the main window fills the host's window, grown to match.
    void checkContentScale(IPlugView* view, const std::string& at)
    {
        IPlugViewContentScaleSupport* scaling = nullptr;
        view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling));
        report_.expect(scaling != nullptr, "the view takes the host's content scale" + at);
        if (scaling == nullptr)
            return;
        // Plays the host's part: when the view asks for a new size, the parent window follows. It
        // must be in place before the scale is set, because the request is expected during that
        // very call.
        loop_.onResize = [&](const ViewRect& r) { probe_.resizeWindow(parent_, r.getWidth(), r.getHeight()); };
        const size_t before = loop_.resizes().size();
        report_.expect(scaling->setContentScaleFactor(2.0f) == kResultTrue, "setContentScaleFactor(2)" + at);
        scaling->release();
        // Checked before the loop runs again, so the request has to come from inside
        // setContentScaleFactor, and exactly once. An 800 by 600 view must ask for 1600 by 1200.
        const bool asked = loop_.resizes().size() == before + 1 &&
            loop_.resizes().back().getWidth() == 2 * size_.getWidth() &&
            loop_.resizes().back().getHeight() == 2 * size_.getHeight();
        report_.expect(asked, "a content scale of 2 asks the frame for twice the size" + at);
        // The bottom right pixel of the grown window is the editor's.
        const bool filled = loop_.runUntil(
            [&] {
                CGrab now;
                if (!probe_.grab(parent_, now.width, now.height, now.rgb) || now.width != 2 * size_.getWidth() ||
                    now.height != 2 * size_.getHeight())
                    return false;
                // The last three bytes are the bottom right pixel. It lies outside the old size,
                // so colour there shows that the editor has grown and not just the host window.
                const size_t last = now.rgb.size() - 3;
                return now.rgb[last] != 0 || now.rgb[last + 1] != 0 || now.rgb[last + 2] != 0;
            },
            kFirstPaintMs);
        report_.expect(filled, "at a content scale of 2 the main window fills the grown host window" + at);
        // The callback is dropped before the window shrinks again, so later requests no longer
        // resize it.
        loop_.onResize = nullptr;
        probe_.resizeWindow(parent_, size_.getWidth(), size_.getHeight());
    }

    // The first frame the editor painted into the host's window: the first
    // painted grab that the next grab repeats (a frame presented in parts
    // is not taken half done). Empty when nothing painted in time.
    CGrab firstFrame()
    {
        CGrab last;
        bool stable = false;
        loop_.runUntil(
            [&] {
                CGrab now;
                if (!probe_.grab(parent_, now.width, now.height, now.rgb) || !painted(now)) {
                    // Forgetting the previous grab means that two equal pictures must follow each
                    // other directly, with no failed or black grab in between.
                    last = CGrab();
                    return false;
                }
                // The first painted grab is compared with an empty one and so never counts as
                // stable; at least two are needed.
                stable = now.rgb == last.rgb;
                last = std::move(now);
                return stable;
            },
            kFirstPaintMs);
        // On a timeout `last` may hold a painted picture that was never repeated, so it is
        // returned only when stable.
        return stable ? last : CGrab();
    }

    x11check::CProbe& probe_;
    CReport& report_;
    const CEditorCheckOptions& options_;
    CHostRunLoop loop_;
    CRunLoopHostApplication host_{loop_};
    CInstance instance_;
    uint32_t parent_ = 0;
    ViewRect size_;
    size_t baseHandlers_ = 0;
    size_t baseTimers_ = 0;
    int descriptors_ = 0;
    CGrab first_;
};

// Compares the first frame with the golden, or writes it there when asked.
void checkGolden(const CGrab& frame, const std::string& golden, CReport& report)
{
    // A missing frame was already reported by the run, and an empty path means that no comparison
    // is wanted.
    if (frame.empty() || golden.empty())
        return;
    const char* update = std::getenv("ZEL_UPDATE_GOLDEN");
    // Any non-empty value switches to writing, even "0". The old golden is replaced and no
    // comparison takes place.
    if (update != nullptr && *update != '\0') {
        const std::string error =
            png::writeRgbFile(golden, frame.rgb.data(), uint32_t(frame.width), uint32_t(frame.height));
        report.expect(error.empty(), "writing " + golden + ": " + error);
        std::printf("    wrote %s\n", golden.c_str());
        return;
    }
    CGrab expected;
    uint32_t width = 0, height = 0;
    expected.rgb = png::readRgbFile(golden, width, height);
    expected.width = int32_t(width);
    expected.height = int32_t(height);
    report.expect(!expected.empty(), "the golden " + golden + " can be read");
    const CImageDifference d = compare(expected, frame);
    // An unreadable golden has already failed in the line before, so it is not counted a second
    // time here.
    report.expect(expected.empty() || d.withinTolerance(), "the first frame is the golden: " + d.text());
    if (d.withinTolerance())
        return;
    // Reached for a differing and for an unreadable golden alike, so the grabbed frame is kept for
    // inspection in both cases.
    const std::string actualPath = outputPath(golden, ".actual.png");
    if (png::writeRgbFile(actualPath, frame.rgb.data(), uint32_t(frame.width), uint32_t(frame.height)).empty())
        std::printf("    the grabbed frame: %s\n", actualPath.c_str());
}

} // namespace

CScratchSettings::CScratchSettings(const std::string& from)
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the string has to be writable and holds
    // the real folder name afterwards.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zel-vst3-check-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    folder_ = pattern;
    std::error_code error;
    // With an error code the copy does not throw on file system errors. An empty `from` leaves the
    // new folder empty.
    if (!from.empty())
        std::filesystem::copy(from, folder_, std::filesystem::copy_options::recursive, error);
    // If the copy failed, the variable is left untouched. In either failure the folder is removed
    // and its name cleared, so an empty name means there are no scratch settings and the
    // destructor has nothing to delete.
    if (error || ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1) != 0) {
        std::filesystem::remove_all(folder_, error);
        folder_.clear();
    }
}

CScratchSettings::~CScratchSettings()
{
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

int runEditorCheck(IPluginFactory* factory, const CEditorCheckOptions& options)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("SKIPPED editor: no X display (DISPLAY is not set)\n");
        return kSkipped;
    }
    x11check::CProbe probe(display);
    if (!probe.valid()) {
        std::printf("SKIPPED editor: the X display %s cannot be opened\n", display);
        return kSkipped;
    }
    // Hosts have libdbus loaded for good; so does the check. The plug-in's
    // file-dialog link makes libdbus's process-wide locks, which only
    // dbus_shutdown frees (and no plug-in may call it): with libdbus unloaded
    // together with the module, they would count as a leak at exit.
    ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    CReport report;
    CGrab first;
    {
        // The scope ends the run before errors are counted, so those caused by tearing down the
        // window and instance can be included.
        CEditorRun run(probe, report, options);
        if (run.create(factory)) {
            // Cycles and destroy run only after a successful creation. Otherwise the failure is
            // already in the report and the first frame stays empty.
            for (int cycle = 0; cycle < options.cycles; ++cycle)
                run.openClose(cycle);
            run.destroy();
            first = run.first();
        }
    }

    report.expect(probe.takeErrors() == 0, "no X error on the host's connection");
    const CXErrors errors = xErrorsSeen();
    report.expect(errors.count == 0,
                  "no X error reached an event loop of the process: " + std::to_string(errors.count) + ", the last " +
                      errors.last);
    checkGolden(first, options.golden, report);
    // The report was created in this function, so its count started at 0 and any failure above
    // fails the group.
    report.group("editor", 0);
    std::printf("%s: %d failed expectation(s)\n", report.failures() == 0 ? "ALL PASSED" : "FAILED", report.failures());
    return report.failures() == 0 ? 0 : 1;
}

} // namespace zel::vst3host
