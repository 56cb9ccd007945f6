#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock. The matching
// functions are pure and run on the thread that runs the container.
//
// "audio:process-bypass-state": a child of a container definition that is on
// while its parameter ("param", relative to the container) holds a value or
// lies in a range, and, with "and-param", while the second parameter does
// too; "is-inverted" negates it. Children and links naming its "id" in their
// "bypass-state-id" leave the graph while it is on.
//
//   <audio:process-bypass-state param="oversampling-bypass" value="1.0" id="33"/>
//   <audio:process-bypass-state param="gain" range="(0;*]" id="4"/>
//
// Ranges: "[" or "(" (bound included or not), low, ";", high, optionally ";"
// and a step (default 0.01), "]" or ")"; "*" leaves a side open. Values are
// compared on the step grid: k = nearest(x / step). Without a range the
// condition is |x - value| <= 0.1.

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CAudioProcessBypassStateDef : public CObject {
public:
    static constexpr double kDefaultStep = 0.01;
    static constexpr double kValueTolerance = 0.1;

    struct CRange {
        bool valid = false;
        int32_t low = 0;
        bool lowOpen = false;
        bool lowInclusive = false;
        int32_t high = 0;
        bool highOpen = false;
        bool highInclusive = false;
        double step = kDefaultStep;
    };
    // One side of the state: a range when valid, else a value.
    struct CCondition {
        const CRange& range;
        double value;
    };

    CAudioProcessBypassStateDef();
    ~CAudioProcessBypassStateDef() override;

    // Creator-table record:
    //   {"audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::bindClass}
    static CObject* create() { return new CAudioProcessBypassStateDef(); }

    CError* init() override;

    // False (and `range.valid` false) for a text that is not a range; a step
    // of 0 or below is refused.
    static bool parseRange(CRange& range, const CString& text);
    static bool holds(const CCondition& condition, double x);
    // Both ranges hold (the definition's two ranges, both valid).
    static bool matchRanges(const CAudioProcessBypassStateDef& definition, double first, double second);
    // Whether the state is on for the parameter values read; `hasSecond`
    // when a second parameter is bound. "is-inverted" applied.
    bool isOnFor(double first, bool hasSecond, double second) const;

    int32_t getId() const { return id_; }
    const CString& getParamName() const { return paramName_; }
    const CString& getSecondParamName() const { return secondParamName_; }
    const CRange& getRange() const { return range_; }
    const CRange& getSecondRange() const { return secondRange_; }
    double getValue() const { return value_; }
    double getSecondValue() const { return secondValue_; }
    bool isInverted() const { return inverted_; }

private:
    int32_t id_ = 0;
    CString paramName_;
    double value_ = 0.0;
    CRange range_;
    CString secondParamName_;
    double secondValue_ = 0.0;
    CRange secondRange_;
    bool inverted_ = false;
};

// Nearest integer, halves away from zero.
int32_t nearestInt(double x);

} // namespace zel
