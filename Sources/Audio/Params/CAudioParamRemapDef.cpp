/*
 * Gathers name replacements into one list while the definition tree loads. initChilds enters the
 * pair from the attributes first, then has parsePairs append those of each "content" child, so the
 * order of the list follows the definition. A malformed text or an empty result makes the load
 * fail.
 */
#include "Audio/Params/CAudioParamRemapDef.h"

#include "Core/CStringArray.h"

namespace zel {

CAudioParamRemapDef::CAudioParamRemapDef() = default;

CAudioParamRemapDef::~CAudioParamRemapDef() = default;

bool CAudioParamRemapDef::parsePairs(const CString& text, uint32_t separator, CAudioParamRemapRules& pairs)
{
    CStringArray pieces;
    text.split(separator, pieces, true, true);
    for (const CString& piece : pieces) {
        CStringArray parts;
        piece.split('=', parts, true, true);
        // "a=b" gives two parts and passes; "a=" gives one, because empty parts are skipped, and
        // "a=b=c" gives three, so both fail.
        if (parts.count() != 2)
            return false;
        CString from = parts[0].trim();
        CString to = parts[1].trim();
        // A side of blanks only names nothing.
        if (from.isEmpty() || to.isEmpty())
            return false;
        CAudioParamRemapRule* pair = pairs.add();
        pair->from = from;
        pair->to = to;
    }
    return true;
}

CError* CAudioParamRemapDef::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());

    const CString& orig = getAttrString(CString("orig"));
    const CString& replacement = getAttrString(CString("new"));
    // The attributes count only as a pair; one without the other is passed over without an error.
    if (!orig.isEmpty() && !replacement.isEmpty()) {
        CAudioParamRemapRule* pair = pairs_.add();
        pair->from = orig;
        pair->to = replacement;
    }

    for (CObject* child : getChildren()) {
        if (child->getTag() != "content")
            continue;
        const CString& text = child->getAttrString(CString("value"));
        if (text.isEmpty())
            continue;
        // Without a ";" the text is split at blanks, so "a=b c=d" gives two pairs, but "a = b"
        // falls into "a", "=" and "b" and is refused. Blanks around "=" need a ";" somewhere in
        // the text.
        const uint32_t separator = text.findChar(';') >= 0 ? ';' : ' ';
        if (!parsePairs(text, separator, pairs_))
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.",
                               text);
    }

    if (pairs_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

} // namespace zel
