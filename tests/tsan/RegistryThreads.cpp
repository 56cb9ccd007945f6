// Two threads over one instance's master registry, run under ThreadSanitizer:
// the editor thread edits a storable parameter with undo records, renames the
// shown preset (whose listener renames the current program) and steps back
// in the undo history; the host thread switches programs. An edit holds the
// parameter's mutex while its listeners run, a program switch holds the
// registry mutex while it locks the parameters: the preset-name listener must
// not take the registry mutex inside the edit, or the two threads wait on
// each other. The run must end (a watchdog fails it), ThreadSanitizer must
// report neither a race nor a lock-order inversion, and at the end the
// current program carries the name the preset-name parameter shows.
//
// Exit code 0 when every check holds; ThreadSanitizer's own reports fail the
// run through its exit code.

#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Core/CCompressedBlock.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "TsanInstance.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

using namespace zel;

namespace {

constexpr int kPrograms = 3;
constexpr int kEdits = 3000;
constexpr int kSwitches = 3000;
constexpr int kRenameEvery = 3;
constexpr int kUndoEvery = 50;
constexpr auto kWatchdog = std::chrono::seconds(240);

// A change of every group to one element: `value`, or a new item `text`.
CAudioParamChange oneElementEverywhere(const CAudioParamLayout& layout, double& element, CAudioParamData& items,
                                       double value, const char* text)
{
    element = text != nullptr ? double(items.addString(CString(text))) : value;
    CAudioParamChange change;
    change.group = CAudioParamChange::kEveryGroup;
    change.elementCount = 1;
    change.setCount = true;
    change.layout = layout;
    change.values = &element;
    change.items = &items;
    return change;
}

// A string parameter whose every group defaults to `text`.
void fillStringInfo(CAudioParamInfo& info, const char* name, const char* text)
{
    info.elementSize = 1;
    info.dataType = ParamDataType::kString;
    info.fullName = name;
    info.storable = true;
    CAudioParamData items;
    double element = 0.0;
    info.getDefaultValues().applyChange(oneElementEverywhere(info.getLayout(), element, items, 0.0, text));
}

// The stored value of a parameter holding one element in group 0.
CBuffer storedValue(const CAudioParamInfo& info, double value, const char* text)
{
    CAudioParamStorage storage;
    CAudioParamData items;
    double element = 0.0;
    storage.applyChange(oneElementEverywhere(info.getLayout(), element, items, value, text));
    CBuffer bytes;
    CError::logAndRelease(CAudioParamValueBytes::write(bytes, info.fullName, storage));
    return bytes;
}

// The factory bank "v03a:P0" ... as an "abnk" block in a file of its own.
std::string writeFactoryBank(const CAudioParamInfo& gain, const CAudioParamInfo& presetName)
{
    CAudioPresetBank bank;
    bank.name = "Threads";
    for (int i = 0; i < kPrograms; ++i) {
        CAudioPreset* preset = bank.addPreset();
        const std::string name = "P" + std::to_string(i);
        preset->name = CString(("v03a:" + name).c_str());
        preset->values.set(CString("gain"), storedValue(gain, 1.0 + i, nullptr));
        preset->values.set(CString("preset-name"), storedValue(presetName, 0.0, name.c_str()));
    }
    CWriteSeqBuffer payloadOut;
    CError::logAndRelease(bank.write(payloadOut));
    CBuffer payload;
    payloadOut.detachData(payload);
    CWriteSeqBuffer blockOut;
    CError::logAndRelease(blockOut.writeCompressedData(payload, blockId("abnk")));
    CBuffer block;
    blockOut.detachData(block);
    const std::string path = "/tmp/zel-tsan-registry-" + std::to_string(::getpid()) + ".cbf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());
    return path;
}

void edit(CAudioParam* gain, CAudioParam* presetName, CAudioParamUndo* undo)
{
    int editor = 0;
    for (int i = 1; i <= kEdits; ++i) {
        const double value = 1.0 + double(i % 100) / 100.0;
        auto* record = new CAudioParamUndoRecord(CString("Gain"));
        CAudioParamChange change;
        change.group = 0;
        change.elementCount = 1;
        change.layout = gain->getDefinition()->getLayout();
        change.values = &value;
        gain->setValues(change, nullptr, {record, nullptr, false});
        undo->submit(record);
        if (i % kRenameEvery == 0)
            presetName->setString(0, 0, CString(("E" + std::to_string(i)).c_str()), &editor, nullptr, {});
        if (i % kUndoEvery == 0) {
            CStringArray titles;
            uint32_t position = 0;
            undo->getHistory(titles, position);
            if (position > 0)
                undo->setHistoryPos(int32_t(position) - 1, true);
        }
    }
}

void switchPrograms(CAudioParamRegistry* registry)
{
    int host = 0;
    for (int i = 1; i <= kSwitches; ++i)
        registry->setCurrentProgram(i % kPrograms, &host);
}

int check(CAudioParamRegistry* registry, CAudioParam* presetName)
{
    int failures = 0;
    const int32_t current = registry->getCurrentProgram();
    if (current < 0 || current >= kPrograms) {
        std::printf("current program %d\n", current);
        return 1;
    }
    CString name;
    registry->getProgramName(current, name);
    const std::string shown = "v03a:" + presetName->getString(0, 0).toStdString();
    if (name.toStdString() != shown) {
        std::printf("current program named '%s', the preset name shows '%s'\n", name.toStdString().c_str(),
                    shown.c_str());
        ++failures;
    }
    for (int32_t i = 0; i < kPrograms; ++i) {
        registry->getProgramName(i, name);
        if (name.toStdString().rfind("v03a:", 0) != 0) {
            std::printf("program %d named '%s'\n", i, name.toStdString().c_str());
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:param-registry", &CAudioParamRegistry::create, &CObject::bindClass},
        {"tsan:undo", [] { return static_cast<CObject*>(new CAudioParamUndo()); }, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CObject* plugin = tsan::makeInstance(env, collector, kClasses);
    if (env == nullptr || collector == nullptr) {
        std::printf("the instance could not be built\n");
        return 1;
    }

    CAudioParamInfo gainInfo, presetNameInfo;
    tsan::fillFloatInfo(gainInfo, "tsan.gain", 0.0, 10.0, {{1.0}});
    gainInfo.storable = true;
    fillStringInfo(presetNameInfo, "tsan.preset-name", "Default");
    const std::string bankPath = writeFactoryBank(gainInfo, presetNameInfo);

    CAttrMap undoAttributes;
    undoAttributes.get("undo-count-max").setText("32");
    auto* undo = dynamic_cast<CAudioParamUndo*>(tsan::makeChild(plugin, "tsan:undo", "undo", undoAttributes));
    CAttrMap attributes;
    attributes.get("id").setText("v03a");
    attributes.get("hierarchy").setText("plugin.main");
    attributes.get("is-master").setText("true");
    attributes.get("file").setText(bankPath.c_str());
    attributes.get("preset-name-param").setText("plugin.main.preset-name");
    attributes.get("preset-naming").setText("Master preset");
    attributes.get("param-undo").setText("^undo");
    attributes.get("param-collector").setText("^param-collector");
    auto* registry =
        dynamic_cast<CAudioParamRegistry*>(tsan::makeChild(plugin, "audio:param-registry", "registry", attributes));
    ::unlink(bankPath.c_str());
    if (undo == nullptr || registry == nullptr || registry->getProgramCount() != kPrograms) {
        std::printf("the registry could not be built\n");
        CObject::destroy(plugin);
        return 1;
    }
    undo->setCollector(collector);
    CAudioParam* gain = collector->getSharedParam(CString("plugin.main.gain"));
    CAudioParam* presetName = collector->getSharedParam(CString("plugin.main.preset-name"));
    gain->setDefinition(gainInfo, nullptr, {});
    presetName->setDefinition(presetNameInfo, nullptr, {});
    collector->activate();

    auto run = std::async(std::launch::async, [&] {
        std::thread editor([&] { edit(gain, presetName, undo); });
        std::thread host([&] { switchPrograms(registry); });
        editor.join();
        host.join();
    });
    if (run.wait_for(kWatchdog) != std::future_status::ready) {
        std::printf("the editor and host threads did not finish within %d s\n", int(kWatchdog.count()));
        std::fflush(stdout);
        std::_Exit(2);
    }

    const int failures = check(registry, presetName);
    std::printf("%d edits against %d program switches: %d failures\n", kEdits, kSwitches, failures);
    CObject::destroy(plugin);
    return failures == 0 ? 0 : 1;
}
