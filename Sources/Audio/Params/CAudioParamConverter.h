#pragma once
// Value converter: translates one component of a parameter's values between
// its four forms. Plain is what the audio code and the value storage use (a
// gain factor, hertz, seconds, an index), normalized is 0..1 (what the host
// automates and controls move), display is plain in user units (decibels,
// percent, milliseconds) and text is what read-outs show and users type.
//
// A converter is an object of the shared tree, configured once in init and
// initChilds and read-only afterwards; one converter serves every parameter
// and component that names it. It holds no range of its own: every operation
// takes the parameter's description record and the component index and reads
// that component's minimum and maximum from it. "Clamped" means limited to
// the interval between the two bounds in whichever order they stand.
//
// Any thread: the conversions keep no state and take no lock.

#include "Core/CObject.h"

#include <cstdint>

namespace zel {

class CAudioParamData;
class CAudioParamInfo;

// The forms valueToText writes; a converter without a special form for a
// mode uses its normal form.
enum class ParamTextMode : int32_t {
    kNormal = 0,  // the converter's default form
    kShort = 1,   // compact read-outs: fewer decimals, three-letter state names
    kCompact = 2, // the host's value strings: normal, but short state names
    kPrecise = 3, // more decimals
};

class CAudioParamConverter : public CObject {
public:
    CAudioParamConverter();
    ~CAudioParamConverter() override;

    // The inherited initChilds, then "label" and "is-discrete".
    CError* initChilds() override;

    // Plain value of text in the converter's display form, clamped to the
    // component's range. `ok` (optional) tells whether the text was accepted;
    // when it was not the value is the component's minimum.
    virtual double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const = 0;
    // The same forms without clamping (the record's range is not read); the
    // value for text not accepted is the class's own fallback.
    virtual double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                        bool* ok) const = 0;
    // Text of a plain value. `data` holds the items of a string storage (the
    // text converter reads it; may be null).
    virtual CString valueToText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data,
                                ParamTextMode mode, double value) const = 0;
    // Linear mappings between 0..1 and the component's range; neither clamps.
    virtual double normToPlain(const CAudioParamInfo& info, int32_t component, double norm) const;
    virtual double plainToNorm(const CAudioParamInfo& info, int32_t component, double plain) const;
    virtual double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const;
    // Clamps the plain value the display value stands for, then plainToNorm.
    virtual double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const;

    const CString& getLabel() const { return label_; }
    bool isDiscrete() const { return discrete_; }

    // Helpers shared by the converter classes.
    // The component's bounds.
    static double minOf(const CAudioParamInfo& info, int32_t component);
    static double maxOf(const CAudioParamInfo& info, int32_t component);
    // Limits to the interval between the component's bounds.
    static double clamp(const CAudioParamInfo& info, int32_t component, double value);
    // Rounding half away from zero.
    static double roundHalfAway(double value);
    // The whole text as a decimal number (sign, digits, optional fraction after
    // "." or ",", optional exponent); anything else is refused.
    static bool parseNumber(const CString& text, double& out);
    // value with `decimals` places, fixed point, "-" for negatives; no decimals
    // gives the rounded integer.
    static CString formatFixed(double value, int32_t decimals);
    // The result of a clamped text conversion: `value` clamped when the text
    // was accepted, else the component's minimum; sets `ok` when given.
    static double acceptClamped(const CAudioParamInfo& info, int32_t component, bool accepted, double value,
                                bool* ok);
    // The result of an unclamped conversion: `value`, or `fallback` when the
    // text was not accepted; sets `ok` when given.
    static double acceptUnclamped(bool accepted, double value, double fallback, bool* ok);
    // The two conversions of converters whose text is the plain number.
    static double numberClamped(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok);
    static double numberUnclamped(const CString& text, double fallback, bool* ok);

protected:
    // The integer attribute "decimals", which must lie in lowest..10; else
    // `message` with the attribute's text as %1 and the full name as detail.
    CError* readDecimals(int32_t lowest, const char* message, int32_t& out);

    CString label_;
    bool discrete_ = false;
};

} // namespace zel
