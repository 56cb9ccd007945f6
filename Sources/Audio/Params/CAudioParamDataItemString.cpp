/*
 * Copies, writes and reads the text of one string item. The blank rule applies only on loading:
 * save writes a text of one blank as it stands, and load reads it back as empty.
 */
#include "Audio/Params/CAudioParamDataItemString.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace zel {

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    return new CAudioParamDataItemString(text);
}

CError* CAudioParamDataItemString::save(COutputStream& out) const
{
    if (CError* error = out.writeString(text))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CAudioParamDataItemString::load(CInputStream& in)
{
    if (CError* error = in.readString(text))
        return CError::add(error, ZEL_HERE);
    // A stored text of one blank stands for the empty text.
    if (text.length() == 1 && text.at(0) == ' ')
        text.clear();
    return nullptr;
}

} // namespace zel
