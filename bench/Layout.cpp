// The layout engine following a new window scale: a tree of 1,000 view areas
// (a root, 9 panels, 110 areas in each) whose lengths are numbers in pixels
// and percentages of the parent's width, as the size and border setters
// install them. `setScales(2, 2)` and `setScales(1, 1)` in turn re-evaluate
// every scaled length through the engine.
//
// Row scaleChange: time per re-evaluated variable (the variables whose value
// changed, counted once per change of scale), beside a plain reference in
// the same run: a hand-written loop computing the same formulas for the same
// tree from flat arrays (ratio vs_plain; target at most 8). Two counters
// show that propagation allocates nothing: heap_allocs (a counting hook on
// the C allocator, -1 where the hook cannot count, as under the sanitizers)
// and pool_ops (pops and pushes of the pooled allocator's free lists), both
// over 100 further rounds.
//
// The layout passes and the driver on a tree of 1,000 view areas: a root,
// 9 balanced left panels, each with a top header, 100 inline children in 10
// rows and 9 overlays. Rows firstLayout and rootResize: the first full run
// of the driver on a new tree, and a change of the root's width with the
// run that follows (every panel moves; only moved areas are reported), in
// microseconds, beside a plain reference that computes the same positions
// and sizes from the same description with direct arithmetic. Row idleTick:
// a run with nothing queued, in nanoseconds (target under 100), beside three
// plain pointer tests.

#include "UI/Views/CLayoutDriver.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewAreaUpdateHandler.h"

#include "../tests/support/PoolOperationCount.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::bestNsPerItem;

namespace {

constexpr int kPanels = 9;
constexpr int kPerPanel = 110;
constexpr double kOuter = 2; // outer borders, pixels
constexpr double kInner = 1; // inner border, units
constexpr double kFraction = 0.25;

double roundHalfAway(double v)
{
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

double clampTo(double x, double lo, double hi)
{
    const double raised = lo > x ? lo : x;
    return raised < hi ? raised : hi;
}

// What an area's lengths are made of; the same for both sides.
struct CAreaSpec {
    int parent;    // -1 for the root
    bool percent;  // width as kFraction of the parent's width
    double width;  // pixels at scale 1 (number widths)
    double height; // pixels at scale 1
};

std::vector<CAreaSpec> treeSpec()
{
    std::vector<CAreaSpec> spec;
    spec.push_back({-1, false, 1085, 420});
    for (int p = 0; p < kPanels; ++p) {
        const int panel = int(spec.size());
        spec.push_back({0, false, 400, 300});
        for (int i = 0; i < kPerPanel; ++i)
            spec.push_back({panel, i % 2 == 1, 30.0 + i % 7, 20});
    }
    return spec;
}

// The engine side: the areas, built as the views' placement setters would.
class CAreaTree {
public:
    explicit CAreaTree(const std::vector<CAreaSpec>& spec)
    {
        for (const CAreaSpec& s : spec) {
            CViewArea* parent = s.parent < 0 ? nullptr : areas_[size_t(s.parent)].get();
            areas_.push_back(std::make_unique<CViewArea>(&handler_, parent, CViewArea::Scrolling::Fixed));
            CViewArea* a = areas_.back().get();
            a->setHeight(s.height);
            if (parent == nullptr) {
                a->setWidth(s.width);
                continue;
            }
            a->setOuterBorderLeft(kOuter);
            a->setOuterBorderRight(kOuter);
            a->setInnerBorderLeft(kInner);
            if (s.percent) {
                // what the parent's passes give: its width as the available width
                const uint32_t words[] = {uint32_t(LayoutOp::VAR),
                                          uint32_t(parent->variableIndex(CViewArea::Var::width))};
                a->getEngine()->setProgram(a->variableIndex(CViewArea::Var::availableWidth), words, 2);
                a->setWidthPercent(kFraction);
            } else {
                a->setWidth(s.width);
            }
        }
    }
    ~CAreaTree()
    {
        while (!areas_.empty())
            areas_.pop_back(); // children first
    }
    CViewArea* root() const { return areas_.front().get(); }
    // Every variable value of every area, in a fixed order.
    std::vector<double> snapshot() const
    {
        std::vector<double> values;
        for (const auto& a : areas_)
            for (int i = 0; i < a->variableCount(); ++i)
                values.push_back(a->value(CViewArea::Var(i)));
        return values;
    }

private:
    CViewAreaUpdateHandler handler_;
    std::vector<std::unique_ptr<CViewArea>> areas_;
};

// The plain reference: the same formulas for the same tree from flat arrays.
class CPlainTree {
public:
    explicit CPlainTree(const std::vector<CAreaSpec>& spec) : spec_(spec), width_(spec.size()), out_(spec.size() * 8) {}
    // Values computed per call.
    int count() const
    {
        int n = 0;
        for (const CAreaSpec& a : spec_)
            n += a.parent < 0 ? 4 : (a.percent ? 8 : 7);
        return n;
    }
    void compute(double s, double b)
    {
        double* o = out_.data();
        for (size_t i = 0; i < spec_.size(); ++i) {
            const CAreaSpec& a = spec_[i];
            const double maxW = roundHalfAway(999999.0 * s);
            const double maxH = roundHalfAway(999999.0 * s);
            *o++ = maxW;
            *o++ = maxH;
            if (a.parent < 0) {
                width_[i] = roundHalfAway(roundHalfAway(clampTo(a.width * s, 0, maxW) / b) * b);
                *o++ = width_[i];
                *o++ = roundHalfAway(roundHalfAway(clampTo(a.height * s, 0, maxH) / b) * b);
                continue;
            }
            const double outerL = roundHalfAway(kOuter * s);
            const double outerR = roundHalfAway(kOuter * s);
            *o++ = outerL;
            *o++ = outerR;
            *o++ = roundHalfAway(kInner * s);
            *o++ = roundHalfAway(clampTo(a.height * s, 0, maxH));
            if (a.percent) {
                const double available = width_[size_t(a.parent)];
                *o++ = available;
                width_[i] = roundHalfAway(clampTo(available * kFraction - outerL - outerR, 0, maxW));
            } else {
                width_[i] = roundHalfAway(clampTo(a.width * s, 0, maxW));
            }
            *o++ = width_[i];
        }
        benchmark::DoNotOptimize(out_.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<CAreaSpec> spec_;
    std::vector<double> width_;
    std::vector<double> out_;
};

int changedValues(const std::vector<double>& a, const std::vector<double>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

void scaleChange(benchmark::State& state)
{
    const std::vector<CAreaSpec> spec = treeSpec();
    CAreaTree tree(spec);
    CPlainTree plain(spec);
    CViewArea* root = tree.root();

    // The variables one round re-evaluates: those that change with the scale.
    const std::vector<double> atOne = tree.snapshot();
    root->setScales(2, 2);
    const std::vector<double> atTwo = tree.snapshot();
    root->setScales(1, 1);
    const int perRound = 2 * changedValues(atOne, atTwo);
    // and the evaluations that takes (some variables are computed more than
    // once, when several variables they read move one after the other)
    const uint64_t evaluationsBefore = root->getEngine()->evaluationCount();
    root->setScales(2, 2);
    state.counters["evaluations"] = double(root->getEngine()->evaluationCount() - evaluationsBefore);
    root->setScales(1, 1);
    // The plain loop computes the same set of values per scale.
    const int plainPerRound = 2 * plain.count();

    auto round = [root] {
        root->setScales(2, 2);
        root->setScales(1, 1);
    };
    auto reference = [&plain] {
        plain.compute(2, 2);
        plain.compute(1, 1);
    };
    for (auto _ : state)
        round();
    state.SetItemsProcessed(state.iterations() * perRound);

    // Both sides per computed value, their spans in turn.
    const auto best = bestInTurn(round, reference, 1);
    const double engineNs = best.runNs / perRound;
    const double plainNs = best.referenceNs / plainPerRound;
    state.counters["variables"] = perRound / 2;
    state.counters["plain_values"] = plainPerRound / 2;
    state.counters["ns_per_variable"] = engineNs;
    state.counters["plain_ns_per_value"] = plainNs;
    state.counters["vs_plain"] = engineNs / plainNs;

    const uint64_t poolBefore = zel::test::poolOperationCount();
    const int64_t before = heapCalls();
    for (int i = 0; i < 100; ++i)
        round();
    const int64_t after = heapCalls();
    state.counters["pool_ops"] = double(zel::test::poolOperationCount() - poolBefore);
    // The probe of the first call is counted in `after`.
    state.counters["heap_allocs"] = before < 0 || after < 0 ? -1.0 : double(after - before - 1);
}

BENCHMARK(scaleChange)->Unit(benchmark::kMicrosecond);

// --- layout passes and driver

constexpr int kLayoutPanels = 9;
constexpr int kRowsPerPanel = 10;
constexpr int kPerRow = 10;
constexpr int kOverlaysPerPanel = 9;
constexpr double kCell = 20;   // inline children, square
constexpr double kHeader = 20; // header height
constexpr double kLayoutHeight = 600;

// Counts the reports of the driver.
class CCountingHandler : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CViewRect&, const CViewRect&) override
    {
        ++reports;
        return nullptr;
    }
    int64_t reports = 0;
};

class CLayoutTree {
public:
    explicit CLayoutTree(double width)
    {
        CViewArea* root = make(nullptr);
        root->setWidth(width);
        root->setHeight(kLayoutHeight);
        for (int p = 0; p < kLayoutPanels; ++p) {
            CViewArea* panel = make(root);
            panel->setPlacement(CViewArea::Placement::Left);
            panel->setWidthBalanced();
            panel->setHeightFull();
            CViewArea* header = make(panel);
            header->setPlacement(CViewArea::Placement::Top);
            header->setWidthFull();
            header->setHeight(kHeader);
            for (int i = 0; i < kRowsPerPanel * kPerRow; ++i) {
                CViewArea* cell = make(panel);
                cell->setPlacement(CViewArea::Placement::Inline);
                cell->setNewInlineRow(i % kPerRow == 0);
                cell->setWidth(kCell);
                cell->setHeight(kCell);
            }
            for (int i = 0; i < kOverlaysPerPanel; ++i) {
                CViewArea* overlay = make(panel);
                overlay->setPlacement(CViewArea::Placement::Overlay);
                overlay->setWidthFull();
                overlay->setHeightFull();
            }
        }
    }
    ~CLayoutTree()
    {
        while (!areas_.empty())
            areas_.pop_back(); // children first
    }
    CViewArea* root() const { return areas_.front().get(); }
    size_t size() const { return areas_.size(); }
    // Runs the driver; the renderer's part, taking the repaint list, too.
    void layout()
    {
        CError::logAndRelease(CLayoutDriver::updateLayoutNow(root()));
        CLayoutEngine::releaseList(root()->getEngine()->takeList(CLayoutEngine::PendingList::Repaint));
    }
    // x, y, width, height of every area, in creation order.
    std::vector<double> geometry() const
    {
        std::vector<double> out;
        for (const auto& a : areas_)
            for (CViewArea::Var v :
                 {CViewArea::Var::x, CViewArea::Var::y, CViewArea::Var::width, CViewArea::Var::height})
                out.push_back(a->value(v));
        return out;
    }
    CCountingHandler handler;

private:
    CViewArea* make(CViewArea* parent)
    {
        areas_.push_back(std::make_unique<CViewArea>(&handler, parent, CViewArea::Scrolling::Fixed));
        return areas_.back().get();
    }
    std::vector<std::unique_ptr<CViewArea>> areas_;
};

// The plain reference: the same geometry by direct arithmetic, in the same
// order as CLayoutTree::geometry.
void plainLayout(double width, std::vector<double>& out)
{
    double* o = out.data();
    auto put = [&o](double x, double y, double w, double h) {
        *o++ = x;
        *o++ = y;
        *o++ = w;
        *o++ = h;
    };
    put(0, 0, width, kLayoutHeight);
    const double panelWidth = roundHalfAway(width / kLayoutPanels);
    double panelX = 0;
    for (int p = 0; p < kLayoutPanels; ++p) {
        put(panelX, 0, panelWidth, kLayoutHeight);
        put(panelX, 0, panelWidth, kHeader);
        const double free = kLayoutHeight - kHeader - kRowsPerPanel * kCell;
        const double top = kHeader + roundHalfAway(free * 0.5);
        // Each child follows the rounded position of the one before it.
        const double rowStart = roundHalfAway(panelX + (panelWidth - kPerRow * kCell) * 0.5);
        for (int i = 0; i < kRowsPerPanel * kPerRow; ++i)
            put(rowStart + (i % kPerRow) * kCell, top + (i / kPerRow) * kCell, kCell, kCell);
        for (int i = 0; i < kOverlaysPerPanel; ++i)
            put(panelX, 0, panelWidth, kLayoutHeight);
        panelX += panelWidth;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

double microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void firstLayout(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr double kWidth = 1000;
    double best = 0;
    int64_t reports = 0;
    size_t areas = 0;
    bool same = true;
    for (auto _ : state) {
        auto tree = std::make_unique<CLayoutTree>(kWidth);
        const auto start = Clock::now();
        tree->layout();
        const double us = microseconds(Clock::now() - start);
        state.SetIterationTime(us * 1e-6);
        best = best == 0 || us < best ? us : best;
        reports = tree->handler.reports;
        areas = tree->size();
        std::vector<double> plain(tree->geometry().size());
        plainLayout(kWidth, plain);
        same = same && plain == tree->geometry();
    }
    std::vector<double> plain(areas * 4);
    const double plainUs = bestNsPerItem([&] { plainLayout(kWidth, plain); }, 1) * 1e-3;
    state.counters["areas"] = double(areas);
    state.counters["reports"] = double(reports);
    state.counters["first_layout_us"] = best;
    state.counters["plain_us"] = plainUs;
    state.counters["vs_plain"] = best / plainUs;
    state.counters["same_geometry"] = same ? 1 : 0;
}

BENCHMARK(firstLayout)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

void rootResize(benchmark::State& state)
{
    CLayoutTree tree(1000);
    tree.layout();
    std::vector<double> plain(tree.size() * 4);
    bool wide = false;
    auto resize = [&] {
        wide = !wide;
        tree.root()->setWidth(wide ? 1100 : 1000);
        tree.layout();
    };
    auto reference = [&] {
        wide = !wide;
        plainLayout(wide ? 1100 : 1000, plain);
    };
    for (auto _ : state)
        resize();
    // Each resize moves the panels and everything in them but not the root's
    // origin: the reports counted are those of one resize.
    const int64_t before = tree.handler.reports;
    resize();
    state.counters["reports"] = double(tree.handler.reports - before);
    plainLayout(wide ? 1100 : 1000, plain);
    state.counters["same_geometry"] = plain == tree.geometry() ? 1 : 0;
    const auto best = bestInTurn(resize, reference, 1);
    state.counters["resize_us"] = best.runNs * 1e-3;
    state.counters["plain_us"] = best.referenceNs * 1e-3;
    state.counters["vs_plain"] = best.ratio();
}

BENCHMARK(rootResize)->Unit(benchmark::kMicrosecond);

void idleTick(benchmark::State& state)
{
    CLayoutTree tree(1000);
    tree.layout();
    CViewArea* root = tree.root();
    const CLayoutEngine* engine = root->getEngine();
    auto tick = [root] { benchmark::DoNotOptimize(CLayoutDriver::updateLayoutNow(root)); };
    auto reference = [engine] {
        using L = CLayoutEngine::PendingList;
        benchmark::DoNotOptimize(engine->list(L::Structure) != nullptr || engine->list(L::AreaUpdate) != nullptr ||
                                 engine->list(L::Measure) != nullptr);
    };
    for (auto _ : state)
        tick();
    const auto best = bestInTurn(tick, reference, 1);
    state.counters["tick_ns"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["reports"] = double(tree.handler.reports);
}

BENCHMARK(idleTick)->Unit(benchmark::kNanosecond);

} // namespace
