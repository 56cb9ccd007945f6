// CObject: attribute references in braces, live bindings and schemes.

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zel {

namespace {

// Bounds of one expansion. A group is replaced per pass, so a legitimate
// text needs about as many passes as it has groups; only a reference whose
// value recreates a group runs into these.
constexpr uint32_t kMaxExpansionPasses = 4096;
constexpr uint32_t kMaxExpandedLength = 1u << 20;

// Live bindings pushed inside one another on this thread, innermost last.
constexpr int32_t kMaxPushDepth = 256;
struct CPushFrame {
    const CObject* object;
    const CString* name;
};
thread_local CPushFrame tPushStack[kMaxPushDepth];
thread_local int32_t tPushDepth = 0;

const CString& schemeKey()
{
    static const CString key("scheme");
    return key;
}

// The last "{" of the text and the first "}" after it; false when there is
// no "{", it is the last unit, or no "}" follows it.
bool findLastGroup(const CString& text, int32_t& open, int32_t& close)
{
    open = -1;
    for (uint32_t i = text.length(); i > 0; --i) {
        if (text.at(i - 1) == '{') {
            open = int32_t(i - 1);
            break;
        }
    }
    if (open < 0 || uint32_t(open) + 1 >= text.length())
        return false;
    close = text.findChar('}', open + 1);
    return close >= 0;
}

// The attribute of the object, else of its nearest ancestor that has it
// (unless thisObjectOnly); null when none has it.
CAttrValue* findAttrUp(const CObject* object, const CString& name, bool thisObjectOnly)
{
    for (const CObject* o = object; o != nullptr; o = thisObjectOnly ? nullptr : o->getParent()) {
        if (CAttrValue* v = o->findAttr(name))
            return v;
    }
    return nullptr;
}

} // namespace

CError* CObject::expandReferences(const CString& name, const CString& text, CString& out, bool& expanded)
{
    expanded = false;
    int32_t open = 0, close = 0;
    if (!findLastGroup(text, open, close))
        return nullptr;

    CString work(text);
    uint32_t passes = 0;
    do {
        if (++passes > kMaxExpansionPasses || work.length() > kMaxExpandedLength)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CObject_expandReferences_Runaway References in attribute '%1' keep expanding: "
                               "'%2'.",
                               name, text);
        int32_t question = work.findChar('?', open + 1);
        if (question < 0 || question > close)
            question = close;
        const CString ref = work.substring(open + 1, uint32_t(question - open - 1));
        const CString def = question < close ? work.substring(question + 1, uint32_t(close - question - 1)) : CString();

        const CString* result;
        if (ref.isEmpty())
            result = &getReferencedAttr(ref, name, def, false);
        else if (ref.at(0) == '@')
            result = &getReferencedAttr(ref.substring(1), name, def, true);
        else if (ref.at(0) == '*')
            result = &bindAttrReference(name, ref.substring(1));
        else
            result = &getReferencedAttr(ref, name, def, false);
        // `result` may be `def`, or a text slot of another attribute: both
        // outlive the replacement.
        work.replace(uint32_t(open), uint32_t(close - open + 1), *result);
    } while (findLastGroup(work, open, close));

    out = work;
    expanded = true;
    return nullptr;
}

const CString& CObject::getReferencedAttr(const CString& ref, const CString& name, const CString& def,
                                          bool thisObjectOnly)
{
    const CString& key = ref.isEmpty() ? name : ref;
    CAttrValue* value = nullptr;
    if (key.isEmpty() || key.at(0) != '/') {
        value = findAttrUp(this, key, thisObjectOnly);
    } else {
        const int32_t blank = key.findChar(' ');
        const CString path = key.substring(1, blank < 0 ? CString::kToEnd : uint32_t(blank - 1));
        const CObject* target = findObject(path);
        if (target == nullptr)
            return def;
        value = findAttrUp(target, blank < 0 ? name : key.substring(blank + 1), thisObjectOnly);
    }
    // A value without a text form (opaque) reads as the empty text.
    return value ? value->getString() : def;
}

CObject* CObject::findBindingSource(const CString& word) const
{
    if (word.startsWith(CString("/")))
        return findObject(word.substring(1));
    for (const CObject* o = this; o != nullptr; o = o->parent_) {
        const CNameSlots* slots = o->nameIndex_.lookup(word);
        if (slots != nullptr && !slots->isEmpty())
            return slots->first()->value;
    }
    return nullptr;
}

const CString& CObject::bindAttrReference(const CString& name, const CString& ref)
{
    CStringArray words;
    ref.split(' ', words, /*skipEmpty=*/true, /*clear=*/true);
    if (words.count() < 2)
        return CString::empty();
    CObject* source = findBindingSource(words[0]);
    if (source == nullptr || source->readOnly_ || source == this)
        return CString::empty();

    const CString& sourceAttr = words[1];
    source->watchers_.findOrInsert(this)->value.findOrInsert(sourceAttr)->value = name;
    watched_.findOrInsert(source)->value = 0;

    if (sourceAttr == schemeKey())
        return CString::empty();
    CAttrValue* value = source->attrs_.findValue(sourceAttr);
    return value ? value->getString() : CString::empty();
}

CError* CObject::propagateAttribute(const CString& name, CAttrValue& value)
{
    if (watchers_.isEmpty())
        return nullptr;

    for (int32_t i = 0; i < tPushDepth; ++i) {
        if (tPushStack[i].object == this && *tPushStack[i].name == name)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CObject_propagateAttribute_Cycle Live bindings form a cycle: attribute '%1' "
                               "is pushed again by its own push.",
                               name);
    }
    if (tPushDepth == kMaxPushDepth)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_propagateAttribute_TooDeep Live bindings of attribute '%1' are nested "
                           "more than %2 levels deep.",
                           name, CString::fromInt(kMaxPushDepth));

    // A watcher's handler may change the bindings of this object (bind,
    // unbind, destroy a watcher), so walk a snapshot and look each watcher up
    // again before its push.
    CArray<CObject*, 8> watchers;
    for (auto& w : watchers_)
        watchers.add(w.key);

    tPushStack[tPushDepth++] = CPushFrame{this, &name};
    CError* err = nullptr;
    for (CObject* watcher : watchers) {
        const CWatchPairs* pairs = watchers_.lookup(watcher);
        if (pairs == nullptr)
            continue;
        CString destination;
        if (pairs->isEmpty()) {
            destination = name;
        } else if (const CString* mapped = pairs->lookup(name)) {
            destination = *mapped;
        } else {
            continue;
        }
        err = watcher->assignAttribute(this, destination, value);
        if (err != nullptr)
            break;
    }
    --tPushDepth;
    return err ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CObject::processSchemeAttribute(const CString& scheme, bool runHandler)
{
    CStringArray words;
    scheme.split(' ', words, /*skipEmpty=*/true, /*clear=*/true);
    if (words.count() == 0)
        return nullptr;
    CObject* source = findBindingSource(words[0]);
    if (source == nullptr)
        return nullptr;
    if (source->readOnly_)
        return CError::add(
            nullptr, ZEL_HERE, getFullName(),
            "@zelstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' is "
            "an error.",
            words[0]);
    if (source == this)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                           words[0]);

    // Both sides at once, so that the destruction of either end always
    // finds the entry, even when a copy below fails.
    CWatchPairs& pairs = source->watchers_.findOrInsert(this)->value;
    watched_.findOrInsert(source)->value = 0;

    if (words.count() == 1) {
        // A copy of the source's attributes: a store below may push back
        // into the source and change its map.
        const CAttrMap values(source->attrs_);
        for (auto& entry : values) {
            // The full name is this object's identity, not a setting.
            if (entry.key == "full-name")
                continue;
            if (CError* err = setAttributeValue(entry.key, entry.value, runHandler))
                return CError::add(err, ZEL_HERE, getFullName());
        }
        return nullptr;
    }
    for (int32_t i = 1; i < words.count(); ++i) {
        CStringArray parts;
        words[i].split('=', parts, /*skipEmpty=*/true, /*clear=*/true);
        if (parts.count() == 0)
            continue;
        const CString& src = parts[0];
        const CString& dst = parts.count() > 1 ? parts[1] : parts[0];
        pairs.findOrInsert(src)->value = dst;
        CAttrValue* value = src == schemeKey() ? nullptr : source->attrs_.findValue(src);
        if (value == nullptr)
            continue;
        const CAttrValue copy(*value);
        if (CError* err = setAttributeValue(dst, copy, runHandler))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
