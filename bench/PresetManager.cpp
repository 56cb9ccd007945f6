// The preset manager's refresh over many large shared banks, measured in one
// run.
//
// refresh: 64 shared banks of 128 presets, one of them selected, and a
// "preset-update" that rebuilds the preset list's items (the part of each
// name after the first ':'), its value list and the button states; the
// selected bank changes between rounds so that every round rebuilds. Beside
// it the plain reference: the same 128 item texts cut from the same names
// into a plain vector of strings. Row counters: us_per_refresh (the goal is
// at most 10 000, i.e. 10 ms), vs_plain.

#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBenchViewTree;

namespace {

constexpr int kBanks = 64;
constexpr int kPresets = 128;

const CCreatorRecord kPresetBenchClasses[] = {
    // "ui" is the main thread's event bridge, which carries the value lists'
    // changes to their text views.
    {"bench:object", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:manager", &CPresetManager::create, &CPresetManager::bindClass},
    {"bench:text-view", &CTextView::create, &CTextView::bindClass},
    {"bench:value-list", &CValueList::create, &CValueList::bindClass},
    {"", nullptr, nullptr},
};

std::string presetName(int bank, int preset)
{
    return "v03a:Preset " + std::to_string(bank) + "." + std::to_string(preset);
}

void refresh(benchmark::State& state)
{
    startupListItemTexts();
    CBenchViewTree tree(kPresetBenchClasses, nullptr, 1.0);
    CObject* ui = tree.root->findChild(CString("ui"));
    CObject* panel = CBenchViewTree::make(ui, "bench:view", "panel", nullptr, true);
    const std::string bankValues =
        CBenchViewTree::make(ui, "bench:value-list", "bank-values")->getFullName().toStdString();
    const std::string presetValues =
        CBenchViewTree::make(ui, "bench:value-list", "preset-values")->getFullName().toStdString();

    // A manager with its lists and button rows, as the product holds one
    // (no store and no registry: the banks are set directly).
    CObject* made = nullptr;
    CError::logAndRelease(panel->addChild(&made, "bench:manager", "pm", false));
    for (const auto& [key, value] : CBenchViewTree::Attrs{{"bank-list-path", "banks"},
                                                          {"preset-list-path", "presets"},
                                                          {"bank-buttons-path", "bank-buttons"},
                                                          {"preset-buttons-path", "preset-buttons"}})
        CError::logAndRelease(made->setAttribute(CString(key), CString(value), false));
    CError::logAndRelease(made->init());
    CError::logAndRelease(made->postInit());
    for (const auto& [name, source] : {std::pair{"banks", bankValues.c_str()}, std::pair{"presets", presetValues.c_str()}})
        CBenchViewTree::make(made, "bench:text-view", name,
                             {{"is-paragraph-selectable", "true"}, {"text-source-single-value", "-1"},
                              {"text-source", source}});
    CObject* bankButtons = CBenchViewTree::make(made, "bench:view", "bank-buttons", CBenchViewTree::Attrs{});
    for (const char* name : {"add", "delete", "load", "save"})
        CBenchViewTree::make(bankButtons, "bench:view", name, CBenchViewTree::Attrs{});
    CObject* presetButtons = CBenchViewTree::make(made, "bench:view", "preset-buttons", CBenchViewTree::Attrs{});
    for (const char* name : {"add", "delete", "replace", "load", "save", "activate", "set-default"})
        CBenchViewTree::make(presetButtons, "bench:view", name, CBenchViewTree::Attrs{});
    CError::logAndRelease(made->initChilds());
    auto* pm = static_cast<CPresetManager*>(made);

    std::vector<std::string> names;
    for (int b = 0; b < kBanks; ++b) {
        CAudioPresetBank* bank = pm->getSharedBanks().addBank();
        bank->name = CString(("Bank " + std::to_string(b)).c_str());
        for (int p = 0; p < kPresets; ++p) {
            names.push_back(presetName(b, p));
            bank->addPreset()->name = CString(names.back().c_str());
        }
    }
    const CString updateEvent(CPresetManager::kPresetUpdateEvent);
    CError::logAndRelease(pm->runEvent(updateEvent));
    pm->getBankList()->getWrapper()->setSelectedParagraph(CPresetManager::kFixedBankItems + 40);
    CError::logAndRelease(pm->runEvent(updateEvent));

    const CTextWrapper* shown = pm->getPresetList() != nullptr ? pm->getPresetList()->getWrapper() : nullptr;
    if (shown == nullptr || shown->getParagraphCount() != kPresets ||
        shown->getParagraph(0).text != CString("Preset 40.0")) {
        state.SkipWithError("the preset list does not show the selected bank");
        return;
    }
    int round = 0;
    const auto run = [&] {
        pm->getBankList()->getWrapper()->setSelectedParagraph(CPresetManager::kFixedBankItems + 40 + (round++ & 1));
        CError::logAndRelease(pm->runEvent(updateEvent));
    };
    int referenceRound = 0;
    std::vector<std::string> texts;
    const auto reference = [&] {
        const size_t first = size_t(40 + (referenceRound++ & 1)) * kPresets;
        texts.clear();
        for (size_t i = first; i < first + kPresets; ++i) {
            const std::string& name = names[i];
            const size_t colon = name.find(':');
            texts.push_back(colon == std::string::npos ? name : name.substr(colon + 1));
        }
        benchmark::DoNotOptimize(texts.data());
    };
    for (auto _ : state)
        run();
    const auto best = bestInTurn(run, reference, 1);
    state.counters["us_per_refresh"] = best.runNs / 1000.0;
    state.counters["vs_plain"] = best.ratio();
}

} // namespace

BENCHMARK(refresh)->Unit(benchmark::kMicrosecond)->Iterations(20);
