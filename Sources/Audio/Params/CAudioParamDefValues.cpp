/*
 * Reads default values in a single pass over the text, where each separator closes a piece and
 * also decides how the cursor group_, elementIndex_, component_ moves. parse feeds each piece to
 * storeComponent, which fills one slot of element_, and commitElement hands the full vector to the
 * storage. The cursor and pieces_ start fresh only at construction, so one object serves one parse
 * call.
 */
#include "Audio/Params/CAudioParamDefValues.h"

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

namespace {

// The end of the text acts as a group separator.
constexpr uint32_t kEndOfText = 0xFFFFFFFFu;

CError* parseError()
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
}

} // namespace

CAudioParamDefValues::CAudioParamDefValues(CAudioParamStorage& storage, const CAudioParamInfo& info)
    : storage_(storage), info_(info), layout_(info.getLayout())
{
}

bool CAudioParamDefValues::isSeparator(uint32_t unit) const
{
    return unit == ';' || unit == ',' || unit == kEndOfText || (unit == ' ' && layout_.elementSize >= 2);
}

bool CAudioParamDefValues::storeComponent(const CString& piece)
{
    // Catches surplus components: with element size 2, "1 2 3" reaches the third piece with
    // component_ at 2 and is refused.
    if (component_ >= layout_.elementSize)
        return false;
    double& value = element_[component_];
    switch (layout_.dataType) {
    case ParamDataType::kString:
        value = pieces_.addString(piece);
        return true;
    case ParamDataType::kRaw:
        value = pieces_.addEmptyRaw(); // the text of a raw default is not used
        return true;
    default:
        break;
    }
    const CAudioParamConverter* converter =
        component_ < info_.converters.count() ? info_.converters[component_] : nullptr;
    if (converter == nullptr)
        return false;
    bool accepted = false;
    value = converter->textToValue(info_, component_, piece, &accepted);
    return accepted;
}

void CAudioParamDefValues::commitElement()
{
    // The ids that element_ holds for string and raw data refer to pieces_, so the change must
    // carry both together.
    CAudioParamChange change;
    change.group = group_;
    change.firstElement = elementIndex_;
    change.elementCount = 1;
    change.layout = layout_;
    change.values = element_.data();
    change.items = &pieces_;
    storage_.applyChange(change);
}

CError* CAudioParamDefValues::parse(const CString& text)
{
    storage_.resetLayout(layout_);
    if (!storage_.isLayoutValid())
        return parseError();
    element_.resize(layout_.elementSize);
    const uint32_t length = text.length();
    uint32_t pieceStart = 0;
    // The index runs one past the text so that the last piece is closed too; an empty text still
    // yields one empty piece, and a trailing ';' is followed by one more.
    for (uint32_t i = 0; i <= length; ++i) {
        const uint32_t unit = i < length ? text.at(i) : kEndOfText;
        if (!isSeparator(unit))
            continue;
        if (!storeComponent(text.substring(int32_t(pieceStart), i - pieceStart)))
            return parseError();
        if (unit != ' ') {
            // With element size 2, "1,2" stops here at position 1, since the comma arrives while
            // component_ is still 0.
            if (component_ != layout_.elementSize - 1)
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements "
                                   "at pos %1.",
                                   CString::fromInt64(i));
            commitElement();
        }
        if (unit == ';') {
            ++group_;
            elementIndex_ = 0;
            component_ = 0;
        } else if (unit == ',') {
            ++elementIndex_;
            component_ = 0;
        } else {
            ++component_;
        }
        pieceStart = i + 1;
    }
    storage_.setDefaultsFromFirstGroup();
    return nullptr;
}

} // namespace zel
