/*
 * Converts between the text of a source value and the bytes stored in a preset entry. Encoding
 * hands the text to the storage's own def-values parser, but with converters that refuse bad or
 * out-of-range numbers, and then writes the storage together with the definition's name. The raw
 * form bypasses that parser and places its bytes as a single item. Formatting goes the other way
 * and refuses what the text form could not give back. Failures return false with a reason, and the
 * caller adds the key to it.
 */
#include "CPresetValues.h"
#include "TextJoin.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Core/CError.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace zel {

namespace {

std::string utf8(const CString& text)
{
    return text.toStdString();
}

// One component of a source value, as the def-values reader asks for it: in
// the form the source chose, refused with a reason (the first one is kept)
// when it cannot be read or lies outside the definition's range. Without a
// definition (an undeclared parameter) any finite plain number is taken.
class CCheckedConverter final : public CAudioParamConverter {
public:
    CCheckedConverter(const CAudioParamInfo* definition, CPresetValues::Form form, std::string& reason)
        : definition_(definition), form_(form), reason_(reason)
    {
    }

    // Ignores the info passed in, which is the record built by encodeWith, and works from the real
    // definition, whose converters and limits count here.
    double textToValue(const CAudioParamInfo&, int32_t component, const CString& text, bool* ok) const override
    {
        double value = 0.0;
        *ok = form_ == CPresetValues::Form::kPlain ? readPlain(component, text, value)
                                                   : readDisplay(component, text, value);
        return value;
    }
    // Nothing is clamped in either reading: a value outside the range is refused, so both can
    // share one path.
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t component, const CString& text,
                                bool* ok) const override
    {
        return textToValue(info, component, text, ok);
    }
    CString valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData*, ParamTextMode,
                        double value) const override
    {
        return CString::fromUtf8(CPresetValues::formatPlainNumber(value));
    }

private:
    bool refuse(const std::string& reason) const
    {
        if (reason_.empty())
            reason_ = reason;
        return false;
    }

    // The limits may come in either order: 10 and 0 accept the same values as 0 and 10. Both ends
    // belong to the range, and a NaN fails both comparisons.
    bool inRange(int32_t component, double value) const
    {
        const double a = definition_->minValues[component];
        const double b = definition_->maxValues[component];
        return value >= std::min(a, b) && value <= std::max(a, b);
    }

    bool readPlain(int32_t component, const CString& text, double& value) const
    {
        if (!CPresetValues::parsePlainNumber(text, value))
            return refuse(joinText("'", utf8(text), "' is no plain number"));
        // Without a definition there are no limits to ask, so the null test must come before
        // inRange, which reads them.
        if (definition_ != nullptr && !inRange(component, value))
            return refuse(joinText("'", utf8(text), "' is out of range (",
                                   CPresetValues::formatPlainNumber(definition_->minValues[component]), " to ",
                                   CPresetValues::formatPlainNumber(definition_->maxValues[component]), ")"));
        return true;
    }

    // The definition's converter reads the text; its unclamped reading
    // decides the range, its clamped reading (the same value when in range)
    // is what the definition's own defaults would store.
    bool readDisplay(int32_t component, const CString& text, double& value) const
    {
        // A definition may list fewer converters than it has components, or hold a null one; both
        // end in the refusal below, which counts components from 1.
        const CAudioParamConverter* converter =
            component < definition_->converters.count() ? definition_->converters[component] : nullptr;
        if (converter == nullptr)
            return refuse(joinText("component ", std::to_string(component + 1), " has no converter"));
        bool accepted = false;
        const double unclamped = converter->textToValueUnclamped(*definition_, component, text, &accepted);
        if (!accepted)
            return refuse(joinText("'", utf8(text), "' is not a value of this parameter"));
        if (!inRange(component, unclamped)) {
            // Prints the limits through the same converter, so the message shows them in the form
            // in which the value was typed.
            auto bound = [&](double v) {
                return utf8(converter->valueToText(*definition_, component, nullptr, ParamTextMode::kPrecise, v));
            };
            return refuse(joinText("'", utf8(text), "' is out of range (", bound(definition_->minValues[component]),
                                   " to ", bound(definition_->maxValues[component]), ")"));
        }
        value = converter->textToValue(*definition_, component, text, &accepted);
        return accepted || refuse(joinText("'", utf8(text), "' is not a value of this parameter"));
    }

    const CAudioParamInfo* definition_;
    CPresetValues::Form form_;
    // The caller's string, written from const methods; it must outlive the converter.
    std::string& reason_;
};

// Reads `text` into a storage of the definition's layout (or, without a
// definition, one float component) and writes its value bytes.
bool encodeWith(const CAudioParamInfo* definition, const CString& definitionName, CPresetValues::Form form,
                const CString& text, CBuffer& bytes, std::string& reason)
{
    // Must be empty at the start: the converters keep the first reason they find, so an old text
    // would hide the new one.
    reason.clear();
    CAudioParamInfo record;
    // Owns the converters, while the record holds bare pointers to them, so they have to live
    // until parsing is done. As separate heap objects they stay in place when the vector grows.
    std::vector<std::unique_ptr<CCheckedConverter>> converters;
    const int32_t elementSize = definition != nullptr ? definition->elementSize : 1;
    record.elementSize = elementSize;
    if (definition != nullptr) {
        record.dataType = definition->dataType;
        record.singleGroup = definition->singleGroup;
        record.singleElement = definition->singleElement;
    }
    for (int32_t k = 0; k < elementSize; ++k) {
        converters.push_back(std::make_unique<CCheckedConverter>(definition, form, reason));
        record.converters.add(converters.back().get());
        // Without a definition the limits are only filler to keep one entry per component; the
        // checked converter does not consult them then.
        record.minValues.add(definition != nullptr ? definition->minValues[k] : 0.0);
        record.maxValues.add(definition != nullptr ? definition->maxValues[k] : 0.0);
    }

    CAudioParamStorage storage;
    if (CError* error = storage.parseDefValues(text, record)) {
        // A reason left by a converter names the offending piece and is preferred; the parser's
        // own message serves for errors that arose elsewhere. It is copied before the error is
        // released.
        if (reason.empty())
            reason = utf8(error->message());
        CError::release(error);
        return false;
    }
    if (CError* error = CAudioParamValueBytes::write(bytes, definitionName, storage)) {
        reason = utf8(error->message());
        CError::release(error);
        return false;
    }
    return true;
}

// Whether a text item can stand as one piece of a def-values text.
bool isExpressible(const CString& text, int32_t elementSize)
{
    // Semicolons separate groups, commas elements, and blanks the components of an element. "Soft
    // Knee" is therefore fine with an element size of 1 but refused with 2, while "a,b" is refused
    // for both.
    for (uint32_t i = 0; i < text.length(); ++i) {
        const uint32_t c = text.at(i);
        if (c == ';' || c == ',' || (c == ' ' && elementSize >= 2))
            return false;
    }
    return true;
}

} // namespace

bool CPresetValues::encode(const CAudioParamInfo& definition, Form form, const CString& text, CBuffer& bytes,
                           std::string& reason)
{
    return encodeWith(&definition, definition.fullName, form, text, bytes, reason);
}

bool CPresetValues::encodeUndeclared(const CString& definitionName, const CString& text, CBuffer& bytes,
                                     std::string& reason)
{
    // Fixed to plain numbers, since the display form needs a converter and only a definition has
    // one.
    return encodeWith(nullptr, definitionName, Form::kPlain, text, bytes, reason);
}

bool CPresetValues::encodeRaw(const CAudioParamInfo& definition, const CString& hex, CBuffer& bytes,
                              std::string& reason)
{
    reason.clear();
    // Only this layout is accepted because the code below stores exactly one item, in group 0 at
    // element 0.
    if (definition.dataType != ParamDataType::kRaw || definition.elementSize != 1 || !definition.singleGroup ||
        !definition.singleElement) {
        reason = "the raw form is for a raw parameter of one element";
        return false;
    }
    const std::string text = utf8(hex);
    // The even length also lets the loop below read digits in pairs without passing the end. An
    // empty text passes and gives an empty buffer.
    if (text.size() % 2 != 0) {
        reason = "raw bytes need two hexadecimal digits each";
        return false;
    }
    auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        // Marks a character that is no digit; the loop tests for it before the two halves are
        // combined.
        return -1;
    };
    CBuffer raw;
    raw.resize(uint32_t(text.size() / 2));
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            reason = joinText("'", text.substr(i, 2), "' at offset ", std::to_string(i), " is no hexadecimal byte");
            return false;
        }
        // The first digit is the upper half: "1f" gives 1 * 16 + 15 = 31.
        raw.data()[i / 2] = uint8_t(high * 16 + low);
    }
    CAudioParamStorage storage;
    storage.resetLayout(definition.getLayout());
    CAudioParamData items;
    // The storage receives the id of an item as its value, not the bytes; the bytes themselves
    // travel in the item table that the change points to.
    const double id = double(items.addRawCopy(raw));
    CAudioParamChange change;
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 1;
    change.setCount = true;
    change.layout = definition.getLayout();
    // The change only points at these locals, so they must still be alive when applyChange runs.
    change.values = &id;
    change.items = &items;
    storage.applyChange(change);
    if (CError* error = CAudioParamValueBytes::write(bytes, definition.fullName, storage)) {
        reason = utf8(error->message());
        CError::release(error);
        return false;
    }
    return true;
}

bool CPresetValues::formatRaw(const CAudioParamStorage& values, std::string& hex)
{
    // The same shape that encodeRaw writes, checked against the actual group and element counts.
    // The element count is asked only after one group is known to exist.
    if (values.layout().dataType != ParamDataType::kRaw || values.layout().elementSize != 1 ||
        values.groupCount() != 1 || values.elementCount(0) != 1)
        return false;
    const CBuffer& raw = values.dataItems().getRaw(values.itemId(0, 0));
    // An empty buffer is left to formatPlain, which writes it as an empty item; the dump relies on
    // the hex text staying untouched in this case.
    if (raw.isEmpty())
        return false;
    static const char kDigits[] = "0123456789abcdef";
    hex.clear();
    hex.reserve(size_t(raw.size()) * 2);
    for (uint32_t i = 0; i < raw.size(); ++i) {
        // Upper half first, the order encodeRaw reads: a byte of 31 becomes "1f".
        hex += kDigits[raw.data()[i] >> 4];
        hex += kDigits[raw.data()[i] & 15];
    }
    return true;
}

bool CPresetValues::formatPlain(const CAudioParamStorage& values, std::string& text, std::string& reason)
{
    // Elements 1 and 2 in the first group and 3 in the second give "1,2;3"; with two components
    // per element, one group might read "1 2,3 4". On a refusal the text may hold the part built
    // so far.
    const CAudioParamLayout& layout = values.layout();
    if (values.groupCount() == 0) {
        reason = "it holds no group";
        return false;
    }
    text.clear();
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        // An empty group would look the same as a group with one empty item, so the text could not
        // tell them apart.
        if (values.elementCount(g) == 0) {
            reason = "group " + std::to_string(g) + " holds no element";
            return false;
        }
        if (g > 0)
            text += ';';
        for (int32_t e = 0; e < values.elementCount(g); ++e) {
            if (e > 0)
                text += ',';
            if (layout.dataType == ParamDataType::kFloat) {
                for (int32_t k = 0; k < layout.elementSize; ++k) {
                    if (k > 0)
                        text += ' ';
                    text += formatPlainNumber(values.value(g, e, k));
                }
                continue;
            }
            // In the other data types an element holds the id of an item, and the content is
            // fetched from the storage's item table.
            const int32_t id = values.itemId(g, e);
            if (layout.dataType == ParamDataType::kRaw) {
                if (!values.dataItems().getRaw(id).isEmpty()) {
                    reason = "it holds raw bytes, which a source cannot give";
                    return false;
                }
                continue; // a raw element reads as an empty item
            }
            const CString& item = values.dataItems().getString(id);
            // The text form has no way to escape a separator, so such a text would be split into
            // several pieces when compiled again.
            if (!isExpressible(item, layout.elementSize)) {
                reason = "its text '" + utf8(item) + "' holds a value separator";
                return false;
            }
            text += utf8(item);
        }
    }
    return true;
}

bool CPresetValues::parsePlainNumber(const CString& text, double& value)
{
    const std::string s = utf8(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes no "+" of its own; one sign at most
    if (first != last && *first == '+' && ++first != last && *first == '-')
        return false;
    // The whole text must be consumed: "1.5x" stops at the x and is refused, as is "0x10" after
    // its 0. A lone "+" leaves nothing to read, "1e999" overflows, and "inf" or "nan" parse but
    // fail the finite test.
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

std::string CPresetValues::formatPlainNumber(double value)
{
    // Without a precision to_chars writes the shortest digits that read back as the same double,
    // so 0.1 gives "0.1"; 64 characters are ample for that.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

} // namespace zel
