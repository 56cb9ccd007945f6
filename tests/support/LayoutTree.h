/*
 * Turns short text descriptions into live view areas, so that tests can lay them out and read the
 * results by name. Adding an area goes through one builder, which makes the handler unless the
 * test brings one, then the area, records the name and finally applies the description word by
 * word. The layout driver starts from the root, and the values are read back from the areas
 * afterwards. Parents must be added before their children, and the tree takes itself down in the
 * opposite order.
 */
#pragma once
// A tree of view areas built from a compact description, each area with a
// recording handler that also writes to one shared log in call order.
//
//   LayoutTree t("w=400 h=300");                 // the root, named "root"
//   t.add("A", "inline w=100 h=50");            // a child of the root
//   t.add("B", "inline w=60 h=30 av=bottom newrow", "A");
//   t.layout();                                  // the layout driver, no error
//   t.rect("B")                                  // x, y, width, height values
//
// Words of a description, separated by blanks:
//   placement  inline full top bottom left right overlay window-overlay
//              scroller-h scroller-v scroller-p, match=NAME
//   sizes      w= h=  N (pixels) | N% | balanced | compact | compactN% | full
//              minw= minh= maxw= maxh= N,  cw= ch= N (compact size)
//   borders    ib= ob=  one value for all sides, or left,right,top,bottom
//   alignment  ah=left|center|right  av=top|center|bottom  iah= iav= (inline)
//   flags      vertical newrow hidden scrollable debug
//   scrolling  sw= sh= (scroller sizes) rx= ry= (ratios) ox= oy= (offsets)
//   drawing    spread= one value or left,top,right,bottom; unclip=N

#include "UI/Views/CLayoutDriver.h"
#include "UI/Views/CViewArea.h"
#include "support/RecordingViewAreaHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

// Areas are found by name, so each name must be new to the tree when it is added. The tree owns
// the areas: a pointer from add, attach or area lasts until remove or the tree's end.
class LayoutTree {
public:
    using Var = CViewArea::Var;

    // Copies the update and measure calls that the base class records into the tree's log, so that
    // calls to different areas can be checked in their relative order.
    class Handler : public RecordingViewAreaHandler {
    public:
        Handler(const char* name, std::vector<std::string>& log) : RecordingViewAreaHandler(name), log_(log) {}
        CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override
        {
            // The base must run first: it records the call in `calls`, whose last entry is then
            // copied.
            CError* error = RecordingViewAreaHandler::handleViewAreaUpdate(frame, clip);
            log_.push_back(calls.back());
            return error;
        }
        CError* measureContent() override
        {
            // Same order as above, for the same reason.
            CError* error = RecordingViewAreaHandler::measureContent();
            log_.push_back(calls.back());
            return error;
        }

    private:
        std::vector<std::string>& log_;
    };

    // The root is the one area made without a parent; the other areas name a parent that leads
    // back to it.
    explicit LayoutTree(const std::string& rootSpec = "w=400 h=300") { make("root", rootSpec, nullptr); }
    ~LayoutTree()
    {
        // Going backwards through the creation order is enough, since a parent has to exist before
        // its child: root, A, B is destroyed as B, A, root. The map's own clean-up would not
        // follow that order.
        while (!order_.empty()) { // children before their parents
            areas_.erase(order_.back());
            order_.pop_back();
        }
    }
    LayoutTree(const LayoutTree&) = delete;
    LayoutTree& operator=(const LayoutTree&) = delete;

    CViewArea* add(const std::string& name, const std::string& spec, const std::string& parent = "root")
    {
        // An unknown parent name throws from area(), before anything is added.
        return make(name, spec, area(parent));
    }
    // An area reporting to a handler the test owns (it must outlive the tree).
    CViewArea* attach(const std::string& name, const std::string& spec, CViewAreaUpdateHandler& handler,
                      const std::string& parent = "root")
    {
        // The entry's own handler stays null here, so handler(name) must not be used for such an
        // area.
        return make(name, spec, area(parent), &handler);
    }
    // Destroys an area that has no children.
    void remove(const std::string& name)
    {
        // The name leaves both records, so it can be added again later, perhaps under another
        // parent, and then takes its new place in the order.
        for (size_t i = 0; i < order_.size(); ++i)
            if (order_[i] == name)
                order_.erase(order_.begin() + long(i));
        areas_.erase(name);
    }
    // Throws std::out_of_range for an unknown name and does not insert an empty entry, as
    // operator[] would.
    CViewArea* area(const std::string& name) const { return areas_.at(name).area.get(); }
    CViewArea* root() const { return area("root"); }
    Handler& handler(const std::string& name) const { return *areas_.at(name).handler; }
    // Applies further words of a description to an existing area.
    void set(const std::string& name, const std::string& spec) { apply(area(name), spec); }

    // The caller takes over the returned error and has to release it, as layout() does.
    CError* run() { return CLayoutDriver::updateLayoutNow(root()); }
    // Runs the driver and expects no error.
    void layout()
    {
        // EXPECT_EQ does not leave the function, so the error is released after a failure too. The
        // text is built only when the check fails.
        CError* error = run();
        EXPECT_EQ(error, nullptr) << CError::getText(error).toStdString();
        CError::release(error);
    }

    double value(const std::string& name, Var v) const { return area(name)->value(v); }
    CViewRect rect(const std::string& name) const
    {
        return {value(name, Var::x), value(name, Var::y), value(name, Var::width), value(name, Var::height)};
    }
    CViewRect placement(const std::string& name) const
    {
        return {value(name, Var::placementX), value(name, Var::placementY), value(name, Var::placementWidth),
                value(name, Var::placementHeight)};
    }
    // The shared log of handler calls; `takeLog` also empties it.
    const std::vector<std::string>& log() const { return log_; }
    std::vector<std::string> takeLog()
    {
        // The swap empties log_ in place; the handlers hold a reference to it and go on writing
        // there. A second call therefore returns only what was logged since the first.
        std::vector<std::string> out;
        out.swap(log_);
        return out;
    }

private:
    // Members are destroyed in reverse order, so the area goes before the handler it was given.
    // The handler is null when the test supplied its own.
    struct Entry {
        std::unique_ptr<Handler> handler;
        std::unique_ptr<CViewArea> area;
    };

    // Builds an area in the order its parts depend on each other: handler, area, place in the
    // order, description. A null `own` asks for a recording handler.
    CViewArea* make(const std::string& name, const std::string& spec, CViewArea* parent,
                    CViewAreaUpdateHandler* own = nullptr)
    {
        // Scrolling is fixed when the area is constructed, so this word is looked up ahead of the
        // others; apply() merely accepts it, and a later set() cannot switch it on. The added
        // blanks let the word match at either end of the description, but only as a whole word.
        const bool scrollable = (" " + spec + " ").find(" scrollable ") != std::string::npos;
        Entry& e = areas_[name];
        if (own == nullptr) {
            e.handler = std::make_unique<Handler>(name.c_str(), log_);
            own = e.handler.get();
        }
        e.area = std::make_unique<CViewArea>(
            own, parent, scrollable ? CViewArea::Scrolling::Scrollable : CViewArea::Scrolling::Fixed);
        // The parent is already listed at this point, which is what lets the destructor simply
        // walk backwards.
        order_.push_back(name);
        apply(e.area.get(), spec);
        return e.area.get();
    }

    // Reads a comma-separated list. Callers use the first four values, so a description must give
    // either one value or four.
    static std::vector<double> numbers(const std::string& text)
    {
        std::vector<double> out;
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ','))
            out.push_back(std::strtod(item.c_str(), nullptr));
        // A single value stands for all sides: "6" becomes 6, 6, 6, 6.
        if (out.size() == 1)
            out.resize(4, out[0]);
        return out;
    }
    // One mapping serves both axes: Start is left or top, End is right or bottom. Any other word,
    // "center" included, gives Centre.
    static CViewArea::Alignment alignment(const std::string& word)
    {
        if (word == "left" || word == "top")
            return CViewArea::Alignment::Start;
        if (word == "right" || word == "bottom")
            return CViewArea::Alignment::End;
        return CViewArea::Alignment::Centre;
    }
    static bool endsWithPercent(const std::string& v) { return !v.empty() && v.back() == '%'; }

    // Sets one axis, the width or the height, from the text after "w=" or "h=". The exact words
    // are tested first, then the "compact" prefix, then the percent sign: "compact50%" also ends
    // in '%', and as a plain percentage it would be read as 0.
    static void size(CViewArea* a, bool width, const std::string& v)
    {
        if (v == "balanced")
            width ? a->setWidthBalanced() : a->setHeightBalanced();
        else if (v == "compact")
            width ? a->setWidthCompact() : a->setHeightCompact();
        else if (v == "full")
            width ? a->setWidthFull() : a->setHeightFull();
        else if (v.rfind("compact", 0) == 0) {
            // Skips the 7 letters of "compact", and strtod stops at the '%': "compact50%" gives
            // 0.5.
            const double f = std::strtod(v.c_str() + 7, nullptr) / 100.0;
            width ? a->setWidthCompactPercent(f) : a->setHeightCompactPercent(f);
        } else if (endsWithPercent(v)) {
            // Percentages are passed on as fractions: "25%" gives 0.25.
            const double f = std::strtod(v.c_str(), nullptr) / 100.0;
            width ? a->setWidthPercent(f) : a->setHeightPercent(f);
        } else {
            const double n = std::strtod(v.c_str(), nullptr);
            width ? a->setWidth(n) : a->setHeight(n);
        }
    }

    // Applies the words from left to right, on top of what the area already has; properties that
    // are not mentioned keep their values. An unknown word fails the test without stopping it, and
    // the remaining words are still applied.
    void apply(CViewArea* a, const std::string& spec)
    {
        using P = CViewArea::Placement;
        static const std::map<std::string, P> kPlacements = {{"inline", P::Inline},
                                                             {"full", P::Full},
                                                             {"top", P::Top},
                                                             {"bottom", P::Bottom},
                                                             {"left", P::Left},
                                                             {"right", P::Right},
                                                             {"overlay", P::Overlay},
                                                             {"window-overlay", P::WindowOverlay},
                                                             {"scroller-h", P::ScrollerH},
                                                             {"scroller-v", P::ScrollerV},
                                                             {"scroller-p", P::ScrollerP}};
        std::stringstream in(spec);
        std::string word;
        while (in >> word) {
            // "minw=40" splits into the key "minw", the text "40" and the number 40. A word
            // without '=' is its own key, with empty text and the number 0.
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            const std::string v = eq == std::string::npos ? "" : word.substr(eq + 1);
            const double n = std::strtod(v.c_str(), nullptr);
            // Looked up by the whole word, so the placement "full" is not confused with "w=full",
            // nor "left" with "ah=left".
            if (kPlacements.count(word))
                a->setPlacement(kPlacements.at(word));
            else if (key == "match") {
                // The target has to be in the tree already; otherwise it is set to null. Where the
                // target is added later, a set() with the same word can supply it then.
                a->setPlacement(P::Match);
                a->setMatchTarget(areas_.count(v) ? area(v) : nullptr);
            } else if (key == "w" || key == "h")
                size(a, key == "w", v);
            else if (key == "minw")
                a->setMinWidth(n);
            else if (key == "minh")
                a->setMinHeight(n);
            else if (key == "maxw")
                a->setMaxWidth(n);
            else if (key == "maxh")
                a->setMaxHeight(n);
            else if (key == "cw")
                a->setCompactWidth(n);
            else if (key == "ch")
                a->setCompactHeight(n);
            else if (key == "ib") {
                // The order is left, right, top, bottom: "1,2,3,4" puts 2 on the right and 3 on
                // top.
                const std::vector<double> s = numbers(v);
                a->setInnerBorderLeft(s[0]);
                a->setInnerBorderRight(s[1]);
                a->setInnerBorderTop(s[2]);
                a->setInnerBorderBottom(s[3]);
            } else if (key == "ob") {
                const std::vector<double> s = numbers(v);
                a->setOuterBorderLeft(s[0]);
                a->setOuterBorderRight(s[1]);
                a->setOuterBorderTop(s[2]);
                a->setOuterBorderBottom(s[3]);
            } else if (key == "spread") {
                // Unlike the borders, the order here is left, top, right, bottom: "1,2,3,4" puts 2
                // on top and 3 on the right.
                const std::vector<double> s = numbers(v);
                a->setSpreadLeft(s[0]);
                a->setSpreadTop(s[1]);
                a->setSpreadRight(s[2]);
                a->setSpreadBottom(s[3]);
            } else if (key == "ah")
                a->setAlignmentH(alignment(v));
            else if (key == "av")
                a->setAlignmentV(alignment(v));
            else if (key == "iah")
                a->setInlineAlignmentH(alignment(v));
            else if (key == "iav")
                a->setInlineAlignmentV(alignment(v));
            else if (word == "vertical")
                a->setInlineVertical(true);
            else if (word == "newrow")
                a->setNewInlineRow(true);
            else if (word == "hidden")
                a->setVisible(false);
            else if (word == "shown")
                a->setVisible(true);
            else if (word == "debug")
                a->getHandler()->setHandlerDebug(true);
            else if (key == "sw")
                a->setScrollerWidth(n);
            else if (key == "sh")
                a->setScrollerHeight(n);
            else if (key == "rx")
                a->setScrollRatioX(n);
            else if (key == "ry")
                a->setScrollRatioY(n);
            else if (key == "ox")
                a->setScrollOffsetX(n);
            else if (key == "oy")
                a->setScrollOffsetY(n);
            else if (key == "unclip")
                a->setUnclipLevel(int32_t(n));
            else if (word != "scrollable")
                ADD_FAILURE() << "unknown word in a layout description: " << word;
        }
    }

    // Declared before areas_ so that it is destroyed after the handlers that refer to it.
    std::vector<std::string> log_;
    std::map<std::string, Entry> areas_;
    // Names in creation order, which the map, sorted by name, does not keep.
    std::vector<std::string> order_;
};

} // namespace zel::test
