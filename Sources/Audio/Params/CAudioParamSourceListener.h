#pragma once
// What a runtime parameter needs of a parameter filter that reads it as a
// source: the call after each change of the source's values. Parameter
// filters implement it and attach themselves with `CAudioParam::addFilter`.
//
// Any thread that changes the source: called inside the source's lock guard
// (passed as `guard`), with the options of the change.

namespace zel {

class CAudioParamLock;
struct CAudioParamChange;
struct CAudioParamChangeOptions;

class CAudioParamSourceListener {
public:
    virtual void onSourceChange(const CAudioParamLock* guard, const CAudioParamChange& change,
                                const CAudioParamChangeOptions& options) = 0;

protected:
    ~CAudioParamSourceListener() = default;
};

} // namespace zel
