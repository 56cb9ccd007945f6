#pragma once
// Main thread only.
//
// The second level of every view: its view states and the view commands
// attached to its events, both kept in a state record (`CStateData`) that
// the view makes on first need and owns.
//
// States are declared by "ui:view-state" children (CViewState), which
// register here and save the view's own values of the attributes they list
// (`baseAttrs`). Setting or unsetting state names re-applies every set state,
// in name order, over those base values: the colour state and the image-set
// range form the view's look, "opacity", "width" and "height" go through
// attribute morphs, every other attribute is set directly. Commands are
// declared by "ui:view-command" children (CViewCommand) and run by
// `runCommand` with the name of the event that the view's code reached.

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "UI/Views/CLiveToken.h"
#include "UI/Views/CViewBasePlacement.h"

#include <cstdint>

namespace zel {

class CViewCommand;
class CViewState;

class CViewBaseState : public CViewBasePlacement {
public:
    static constexpr char kColorStateAttr[] = "color-state";
    static constexpr char kImageSetRangeAttr[] = "image-set-range";
    static constexpr char kHasViewStatesAttr[] = "has-view-states";
    static constexpr char kDurationAttr[] = "duration";
    static constexpr char kMorphDurationAttr[] = "morph-duration";
    static constexpr char kStateReadyEvent[] = "state-ready";

    // The look of the view under one combination of states.
    struct CStateLook {
        // The set state names in ascending order, joined by single blanks.
        CString statesKey;
        CString colorState;
        CString imageSetRange;

        // Looks are the same when their states keys are.
        bool isSameLook(const CStateLook& other) const { return statesKey == other.statesKey; }
    };

    // One timed attribute change ("opacity", "width" or "height").
    struct CAttrMorph {
        CString attrName;
        double current = 0.0;
        bool isFinished = true;
        bool isPercent = false;
        double from = 0.0;
        double to = 0.0;
        double start = 0.0;
        double end = 0.0;
    };

    // The commands of one event, in the order they registered.
    using CCommandList = CArray<CViewCommand*, 8>;

    struct CStateData : CZelMemAllocator {
        CTreeMap<CString, CCommandList> commands;
        // Set names (the value is always true); the key order is the order
        // in which states are applied.
        CTreeMap<CString, bool> setStates;
        CStateLook baseLook;
        // The view's own values of every attribute a registered state lists,
        // with "duration" and "morph-duration", as text.
        CAttrMap baseAttrs;
        bool isLookMorphing = false;
        bool isAttrMorphing = false;
        CStateLook currentLook;
        double morphPosition = 0.0;
        CStateLook targetLook;
        CStateLook queuedLook;
        double morphDuration = 0.0;
        double morphStart = 0.0;
        double morphEnd = 0.0;
        CAttrMorph opacityMorph;
        CAttrMorph widthMorph;
        CAttrMorph heightMorph;
        CTreeMap<CString, CViewState*> stateObjects;
        // How many morph starts are waiting for the window's "render"
        // events: each start that leaves a morph running adds one, each
        // render that finds nothing running takes one after "state-ready",
        // and the last one ends the morphs' share of the render ticks.
        int32_t renderListens = 0;

        // Working space of `applyStates`, kept between applications, and
        // the number of the latest application: an application that finds
        // a later one begun by its own out-calls stops.
        CAttrMap merged;
        CAttrMap stateAttrs;
        CStateLook newLook;
        uint32_t applications = 0;
    };

    CViewBaseState() = default;
    ~CViewBaseState() override;

    // The placement's init, then the base look: a record only for a view
    // with "color-state", "image-set-range" or "has-view-states".
    CError* init() override;
    // The children's stage, then the set states applied for the first time.
    CError* initChilds() override;

    // --- virtual operations after those of CViewBasePlacement, in this order
    // Seconds; the base has no clock and answers 0.
    virtual double getCurrentTime();
    // "set-state" / "unset-state": the argument "state" names the states.
    virtual CError* onSetState(CAttrMap& args);
    virtual CError* onTimer();
    virtual CError* onUnsetState(CAttrMap& args);

    static void bindClass(CClassInfo& info);

    // --- the record
    CStateData* getStateData() const { return stateData_; }
    // Makes an empty record unless there is one.
    void createStateData();
    // The colour state of the view's base look; empty without a record.
    const CString& getBaseColorState() const;
    bool isStateSet(const CString& name) const;

    // --- states
    // Enters the state object under the name (replacing one of that name),
    // then saves the view's own values of what the state lists.
    CError* registerViewState(const CString& name, CViewState* state);
    // Fills `out` (cleared first) with what the state lays over the view:
    // "duration", "morph-duration" and each attribute of "state-attrs".
    CError* addViewState(CViewState* state, CAttrMap& out);
    // Forgets the state object; the name stays set.
    void removeViewState(const CString& name);
    // Blank-separated names. `immediate` makes every duration 0.
    CError* setState(const CString& names, bool immediate);
    CError* unsetState(const CString& names, bool immediate);
    // The whole text as one name: unset when set, else set (as names).
    CError* toggleState(const CString& name, bool immediate);
    // Lays the set states over the base values; nothing before the view's
    // children are initialised.
    CError* applyStates(bool immediate);

    // --- commands
    CError* addViewCommand(const CString& event, CViewCommand* command);
    void removeViewCommand(const CString& event, CViewCommand* command);
    // The list of the event; with `create`, made when absent (the view must
    // have a record). Null when absent.
    CCommandList* findCommandList(const CString& event, bool create);
    // Runs the commands of the event with its arguments (null: an event
    // without arguments). Stops, returning none, as soon as the view or the
    // running command has been destroyed by a command's action.
    CError* runCommand(const CString& event, CAttrMap* args);

    // --- morphs (CViewBaseStateMorph.cpp)
    // The window's "render" events step the morphs; a view without a window
    // shows the end of every morph at once. "state-ready" runs when all have
    // ended.
    // Cross-fades to the look over the morph duration; a look asked for
    // while another period runs becomes the next period's target.
    CError* startLookMorph(const CStateLook& look, double morphDuration);
    // Glides the attribute from its current value to the value text over
    // the duration (rising values only; falling ones are written at once).
    CError* startAttrMorph(CAttrMorph& morph, const CString& attrName, const CString& text, double duration);
    void morphStep();
    CError* stepAttrMorphs();
    CError* stepAttrMorph(CAttrMorph& morph);
    // (sin(t pi - pi/2) + 1) / 2 for t = (now - start) / (end - start) in
    // [0, 1]; 1 for a period that is not longer than 0.
    static double easedPosition(double start, double end, double now);

    // For code that calls out of the view and must notice its destruction.
    CLiveToken::Ref liveRef() { return liveToken_.ref(); }

    // --- render ticks
    // What runs at the window's "render" events. One registration for the
    // window's event serves them all (a second one for the same sender and
    // event would be ignored): its handler "timer" steps the morphs, then
    // runs "gradient-timer" and "window-render" for the others.
    enum class RenderClient : uint8_t { Morphs = 1, Gradient = 2, Animation = 4 };
    // Adds the client; false without a window.
    bool tickOnRender(RenderClient client);
    void stopTickOnRender(RenderClient client);
    bool isTickingOnRender(RenderClient client) const { return (renderClients_ & uint8_t(client)) != 0; }

private:
    enum class StateChange { Set, Unset };
    // Enters or removes each name, then applies the states.
    CError* changeStates(const CString& names, StateChange change, bool immediate);
    // One run of `applyStates`.
    struct CApplication {
        CLiveToken::Ref alive;
        uint32_t number = 0;
    };
    // The view lives and no later application has begun.
    bool isCurrent(const CApplication& run) const;
    // Walks the set states into `merged` and the states key; the durations
    // of the last registered state in name order.
    CError* mergeSetStates(double& duration, double& morphDuration);
    // Applies the merged entries; `lookChanged` when the look took part.
    // Stops early, without error, when the run is no longer current.
    CError* applyMerged(double duration, const CApplication& run, bool& lookChanged);
    CAttrMorph* findMorph(const CString& attrName);
    // After a morph start: listens for "render" while something runs, else
    // runs "state-ready".
    CError* followMorphs();
    // Adds a registration for the window's "render" events; false without a
    // window.
    bool listenForRender();
    void stopListeningForRender();
    // Without a window: every morph shows its end.
    CError* finishMorphsNow();
    // Writes the morph's current value to its attribute.
    CError* writeAttrMorph(const CAttrMorph& morph);

    CStateData* stateData_ = nullptr;
    CLiveToken liveToken_;
    // The window whose "render" events tick the clients (RenderClient bits).
    CString renderSender_;
    uint8_t renderClients_ = 0;
};

} // namespace zel
