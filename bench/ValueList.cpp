// A value list's rebuild, measured in one run.
//
// build/<n>: `CValueList::updateValues` of a list whose kind gives n items
// "Item <i>;<i>" (separator ";"), the items of two such sets taken in turn
// so that every build changes the list: the kind's items appended, the
// full texts copied, each shown text cut before its last separator, both
// forms compared with the current ones and taken. Beside it the plain
// reference: the same texts as `std::string`s copied into two vectors, each
// of the one cut at its last ";" (`rfind`), and both vectors compared and
// swapped in. Row counters: ns_per_item, vs_plain (spans taken in turn with
// the reference's). A build free of quadratic work keeps ns_per_item of
// build/1024 near that of build/256.

#include "UI/Params/CValueList.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

// A value list whose own items are one of two sets, in turn.
class CAlternatingList : public CValueList {
public:
    CStringArray sets[2];
    int next = 0;

    CError* fillValues(CStringArray& items) override
    {
        for (const CString& item : sets[next])
            items.add(item);
        next ^= 1;
        return nullptr;
    }
};

std::string itemText(int set, int i)
{
    return "Item " + std::to_string(set * 100000 + i) + ";" + std::to_string(i);
}

// The plain rebuild of the reference.
struct PlainList {
    std::vector<std::string> sets[2];
    std::vector<std::string> shown;
    std::vector<std::string> full;
    int next = 0;

    void build()
    {
        std::vector<std::string> newFull = sets[next];
        next ^= 1;
        std::vector<std::string> newShown = newFull;
        for (std::string& text : newShown) {
            const size_t at = text.rfind(';');
            if (at != std::string::npos)
                text.resize(at);
        }
        if (newShown == shown && newFull == full)
            return;
        shown = std::move(newShown);
        full = std::move(newFull);
    }
};

void build(benchmark::State& state)
{
    const int n = int(state.range(0));
    CAlternatingList* list = new CAlternatingList();
    list->makeRoot(nullptr);
    if (CError* error = list->setAttribute(CString("separator-char"), CString(";")))
        CError::logAndRelease(error);
    if (CError* error = list->init())
        CError::logAndRelease(error);
    PlainList plain;
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < n; ++i) {
            const std::string text = itemText(set, i);
            list->sets[set].add(text.c_str());
            plain.sets[set].push_back(text);
        }

    const auto run = [&] { CError::logAndRelease(list->updateValues()); };
    const auto reference = [&] { plain.build(); };
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(list->getCount());
    }
    const auto best = bestInTurn(run, reference, n);
    state.counters["ns_per_item"] = best.runNs;
    state.counters["vs_plain"] = best.ratio();
    CObject::destroy(list);
}

} // namespace

BENCHMARK(build)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
