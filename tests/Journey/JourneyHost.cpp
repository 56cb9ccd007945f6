// The journeys' host: the module's factory, the component and controller
// with a recording component handler, processing and automation, state
// round trips, and the host's view of a gesture's edits.

#include "Journey/JourneyHarness.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/VST3PluginEntry.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "VST/VST3Fixture.h"
#include "ZdrProduct.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Steinberg;

namespace zel::test::journey {

namespace {

constexpr double kSampleRate = 48000.0;

std::string ascii(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const CHostEdit& edit)
{
    out << char(edit.kind) << ' ' << edit.id;
    if (edit.kind == CHostEdit::Kind::Perform)
        out << '=' << edit.value;
    return out;
}

// Replays the edits of one parameter as a small state machine and only counts those of other ids.
// Begin, Perform 0.2, Perform 0.6, End gives one gesture with first 0.2 and last 0.6.
CGestureSummary summarise(const std::vector<CHostEdit>& edits, uint32_t id)
{
    CGestureSummary s;
    bool open = false;
    for (const CHostEdit& e : edits) {
        if (e.id != id) {
            ++s.otherIds;
            continue;
        }
        switch (e.kind) {
        case CHostEdit::Kind::Begin:
            // A Begin inside an open gesture marks the whole sequence unbalanced; Begin, Begin,
            // End still counts one gesture.
            s.unbalanced = s.unbalanced || open;
            open = true;
            break;
        case CHostEdit::Kind::End:
            s.unbalanced = s.unbalanced || !open;
            s.gestures += open ? 1 : 0;
            open = false;
            break;
        case CHostEdit::Kind::Perform:
            // A stray value is counted but still updates first and last below.
            if (!open)
                ++s.strayPerforms;
            // A negative first means no value has been seen yet; normalized values are never
            // negative, so only the first Perform sets it.
            if (s.first < 0.0)
                s.first = e.value;
            s.last = e.value;
            break;
        }
    }
    // A gesture still open after the last edit also counts as unbalanced.
    s.unbalanced = s.unbalanced || open;
    return s;
}

// --- host

CJourneyHost::CJourneyHost() = default;

CJourneyHost::~CJourneyHost()
{
    close();
}

bool CJourneyHost::open(std::string& error)
{
    // What loading the module does (its constructor), once per process.
    static const bool started = [] {
        CApplication::staticInit(productDefinition());
        CResourceDirectory::registerDirectory(zelProductResources);
        return true;
    }();
    (void)started;
    IPluginFactory* factory = vst3::getModulePluginFactory(&CAudioWrapperVST3::create);
    const bool made = instance_.create(factory, &application_, &handler_, error);
    // The factory reference is given back whether or not the instance was made.
    if (factory != nullptr)
        factory->release();
    if (!made)
        return false;
    // VST 3 wants this order: setup while inactive, then activation, then processing. The first
    // failing step skips the rest, and close() later tears down what was created.
    if (instance_.setup(kSampleRate, 1024, false) != kResultOk || instance_.component->setActive(true) != kResultOk ||
        instance_.processor->setProcessing(true) != kResultOk) {
        error = "the effect does not start processing";
        return false;
    }
    block_ = std::make_unique<vst3host::CBlock>(2, 256, false);
    return true;
}

// Undoes open() in reverse order. Without a component it does nothing, so the destructor may run
// it after a failed open().
void CJourneyHost::close()
{
    if (instance_.component == nullptr)
        return;
    instance_.processor->setProcessing(false);
    instance_.component->setActive(false);
    instance_.destroy();
    instance_ = vst3host::CInstance{};
}

// Returns the id of the first parameter whose title matches exactly, or -1 if none does.
int32_t CJourneyHost::paramId(const std::string& title) const
{
    for (int32 i = 0; i < instance_.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (instance_.controller->getParameterInfo(i, info) == kResultOk && ascii(info.title) == title)
            return int32_t(info.id);
    }
    return -1;
}

double CJourneyHost::normalized(uint32_t id) const
{
    return instance_.controller->getParamNormalized(id);
}

std::string CJourneyHost::valueText(uint32_t id, double normalized) const
{
    Vst::String128 text{};
    if (instance_.controller->getParamStringByValue(id, normalized, text) != kResultOk)
        return "?";
    return ascii(text);
}

// Returns -1.0 for an unknown id, which lies outside the normalized range of 0 to 1.
double CJourneyHost::defaultNormalized(uint32_t id) const
{
    for (int32 i = 0; i < instance_.controller->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (instance_.controller->getParameterInfo(i, info) == kResultOk && info.id == id)
            return info.defaultNormalizedValue;
    }
    return -1.0;
}

// The controller takes the value at once; the processor gets it only with the next process(), from
// the queue filled here.
void CJourneyHost::automate(uint32_t id, double normalized)
{
    instance_.controller->setParamNormalized(id, normalized);
    automation_.emplace_back(id, normalized);
}

// The bytes are copied out because the stream frees its buffer on return. An empty result means
// getState failed.
std::vector<char> CJourneyHost::saveState()
{
    MemoryStream stream;
    if (instance_.component->getState(&stream) != kResultOk)
        return {};
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

bool CJourneyHost::loadState(const std::vector<char>& state)
{
    // Two streams over the same bytes, because each keeps its own read position: after the
    // component has read its stream, the controller still starts at byte 0.
    MemoryStream forComponent(const_cast<char*>(state.data()), TSize(state.size()));
    MemoryStream forController(const_cast<char*>(state.data()), TSize(state.size()));
    if (instance_.component->setState(&forComponent) != kResultOk)
        return false;
    // The single component keeps one state: its controller's answer (the
    // SDK base's) tells nothing.
    instance_.controller->setComponentState(&forController);
    return true;
}

// Runs one block. Edits recorded from the controller are added before queued automation, all at
// sample offset 0.
void CJourneyHost::process()
{
    vst3host::CParamChanges changes;
    const auto add = [&](uint32_t id, double value) {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = changes.addParameterData(id, index))
            queue->addPoint(0, value, index);
    };
    // The cursor outlives the call, so each edit reaches the processor once: with five recorded
    // and applied_ at 3, only edits 3 and 4 are looked at.
    for (; applied_ < handler_.edits.size(); ++applied_) {
        const auto& edit = handler_.edits[applied_];
        if (edit.kind == 'p')
            add(edit.id, edit.value);
    }
    for (const auto& [id, value] : automation_)
        add(id, value);
    automation_.clear();
    Vst::ProcessData& data = block_->data();
    fillInput(data.numSamples);
    data.inputParameterChanges = &changes;
    instance_.processor->process(data);
    // The changes live on this stack frame, while the block's data is reused by later calls and
    // must not keep their address.
    data.inputParameterChanges = nullptr;
}

void CJourneyHost::feedSine(double frequency, double amplitude)
{
    sineFrequency_ = frequency;
    sineAmplitude_ = amplitude;
    sineFrames_ = 0;
}

// The phase comes from a running frame count, so the sine continues across blocks. At 480 Hz a
// period is 100 frames; after 256 frames the next block starts 56 frames into the third period.
void CJourneyHost::fillInput(int32 frames)
{
    const double step = 2.0 * std::numbers::pi * sineFrequency_ / kSampleRate;
    for (int32 i = 0; i < frames; ++i) {
        const double v = sineAmplitude_ > 0.0 ? sineAmplitude_ * std::sin(step * double(sineFrames_ + uint64_t(i))) : 0.0;
        for (int32 c = 0; c < 2; ++c)
            block_->setIn(c, i, v);
    }
    sineFrames_ += uint64_t(frames);
}

// Returns the edits since the previous call. They stay in the handler's list because process()
// walks it with its own cursor, applied_.
std::vector<CHostEdit> CJourneyHost::takeEdits()
{
    std::vector<CHostEdit> out;
    for (; taken_ < handler_.edits.size(); ++taken_) {
        const auto& e = handler_.edits[taken_];
        out.push_back(CHostEdit{CHostEdit::Kind(e.kind), e.id, e.value});
    }
    return out;
}

// Unlike the edits, restarts are removed once taken, as no cursor here points into their list.
std::vector<int32_t> CJourneyHost::takeRestarts()
{
    std::vector<int32_t> out(handler_.restarts.begin(), handler_.restarts.end());
    handler_.restarts.clear();
    return out;
}

} // namespace zel::test::journey
