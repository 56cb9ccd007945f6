#pragma once
// A data provider for the audio interface base in tests: counts and rate set
// by the test, and a log of the edits and channel-label imports the base
// passes on.
//
//   FakeInterfaceDataProvider provider;
//   provider.sampleRate = 48000.0;
//   base->setDataProvider(&provider);
//   ... EXPECT_EQ(provider.calls, (std::vector<ProviderCall>{{ProviderCall::kBegin, param, 0, 1}}));

#include "Audio/Interface/CAudioInterfaceDataProvider.h"

#include <atomic>
#include <cstdint>
#include <ostream>
#include <vector>

namespace zel::test {

struct ProviderCall {
    enum Kind { kBegin, kEnd, kImportLabels };
    Kind kind = kBegin;
    CAudioParam* param = nullptr;
    int32_t group = 0;
    int32_t element = 0;

    bool operator==(const ProviderCall&) const = default;
};

inline void PrintTo(const ProviderCall& c, std::ostream* os)
{
    static const char* const kNames[] = {"begin", "end", "import-labels"};
    *os << kNames[c.kind] << "(" << static_cast<const void*>(c.param) << ", " << c.group << ", " << c.element << ")";
}

class FakeInterfaceDataProvider : public CAudioInterfaceDataProvider {
public:
    uint32_t intChannels = 4;
    uint32_t groups = 3;
    uint32_t inputs = 6;
    uint32_t outputs = 2;
    uint32_t sideChain = 2;
    double sampleRate = 96000.0;

    // Edits and imports in call order (main thread).
    std::vector<ProviderCall> calls;
    // How often the counts and the rate were read (any thread).
    std::atomic<int> reads{0};

    uint32_t getIntChannelCount() override { return read(intChannels); }
    uint32_t getGroupCount() override { return read(groups); }
    uint32_t getInputChannelCount() override { return read(inputs); }
    uint32_t getOutputChannelCount() override { return read(outputs); }
    uint32_t getSideChainChannelCount() override { return read(sideChain); }
    double getSampleRate() override { return read(sampleRate); }

    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        calls.push_back({ProviderCall::kBegin, param, group, element});
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        calls.push_back({ProviderCall::kEnd, param, group, element});
    }
    void importChannelLabels() override { calls.push_back({ProviderCall::kImportLabels, nullptr, 0, 0}); }

private:
    template<typename T> T read(T value)
    {
        reads.fetch_add(1, std::memory_order_relaxed);
        return value;
    }
};

} // namespace zel::test
