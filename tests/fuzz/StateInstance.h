#pragma once
// The product instance the host-state fuzz target and its seeder work on:
// the application started from the product's definition as loading the
// module starts it (settings in a fresh temporary folder, never the user's),
// and one started wrapper with a host binding that ignores what it is told.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Wrapper/CAudioExtParam.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "ZdrProduct.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zel::fuzz {

class CQuietHost : public CAudioWrapper {
public:
    void setHostParam(uint32_t, double) override {}
    void onProgramChanged() override {}
    void beginHostEdit(uint32_t) override {}
    void endHostEdit(uint32_t) override {}
};

// Null when the instance cannot be built (the error is logged).
inline std::unique_ptr<CQuietHost> startInstance()
{
    char folder[] = "/tmp/zel-fuzz-state-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return nullptr;
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(folder) + "/.config").c_str(), 1);
    CApplication::staticInit(productDefinition());
    auto instance = std::make_unique<CQuietHost>();
    if (CError* e = instance->init()) {
        CError::logAndRelease(e);
        return nullptr;
    }
    instance->start();
    return instance;
}

// The bytes `getState` writes; empty on failure.
inline std::vector<uint8_t> stateBytes(CAudioWrapper& w)
{
    CWriteSeqBuffer out;
    if (CError* e = w.getState(out)) {
        CError::logAndRelease(e);
        return {};
    }
    std::vector<uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// The current preset as the state block holds it, unpacked; empty on failure.
inline std::vector<uint8_t> presetBytes(CAudioWrapper& w)
{
    CWriteSeqBuffer out;
    if (CError* e = w.getParamRegistry()->acquirePreset(false, -1, CAudioParam::kAllGroups, out)) {
        CError::logAndRelease(e);
        return {};
    }
    std::vector<uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// Preset bytes packed as the state block "aprs".
inline std::vector<uint8_t> packState(const std::vector<uint8_t>& preset)
{
    CBuffer payload;
    payload.append(preset.data(), uint32_t(preset.size()));
    CWriteSeqBuffer out;
    if (CError* e = out.writeCompressedData(payload, CAudioWrapper::kStateBlockId)) {
        CError::release(e);
        return {};
    }
    std::vector<uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// The master registry's undo history: position and titles.
inline std::string undoHistory(CAudioWrapper& w)
{
    CStringArray titles;
    uint32_t position = 0;
    w.getParamRegistry()->getUndo()->getHistory(titles, position);
    std::string text = std::to_string(position);
    for (const CString& title : titles)
        text += "|" + title.toStdString();
    return text;
}

} // namespace zel::fuzz
