/*
 * Looks up a parameter's text in its data list, using the plain value as the item id. Both reading
 * methods ignore their text and report success with 0.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/Params/CAudioParamData.h"

namespace zel {

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const
{
    return acceptUnclamped(true, 0.0, 0.0, ok);
}

double CAudioParamConverterText::textToValueUnclamped(const CAudioParamInfo&, int32_t, const CString&,
                                                      bool* ok) const
{
    return acceptUnclamped(true, 0.0, 0.0, ok);
}

CString CAudioParamConverterText::valueToText(const CAudioParamInfo&, int32_t, const CAudioParamData* data,
                                              ParamTextMode, double value) const
{
    // Without a list the id cannot be resolved, so the text is empty.
    if (data == nullptr)
        return CString();
    return data->getString(CAudioParamData::idFromValue(value));
}

} // namespace zel
