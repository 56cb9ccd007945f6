/*
 * Presents a value list as a dynamic list and connects controls to either kind. getItems reads the
 * value list's full texts on each call and splits them into shown text and id, while a change of
 * the values runs onValuesChanged, which empties the cache and tells the users. bindValueList
 * decides by the type of the named object whether an adapter is created or the target follows the
 * attribute itself.
 */
#include "UI/Params/CDynListValueList.h"

#include "UI/Params/CValueList.h"

namespace zel {

CError* CDynListValueList::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    const CString changed(CValueList::kValuesChangedEvent);
    valueList_.set(this, CString(), changed, nullptr, CString("value-list"));
    valueList_.required = true;
    // The value list's event raises the event of the same name on this object, which bindClass
    // ties to onValuesChanged.
    valueList_.listen(changed, changed);
    return nullptr;
}

void CDynListValueList::uninit()
{
    valueList_.reset();
    CObject::uninit();
}

CError* CDynListValueList::onValuesChanged()
{
    if (CError* error = notifyListUpdated())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CDynListValueList::getItems(int32_t list, CStringArray& texts)
{
    CValueList* values = valueList_.resolve();
    if (values == nullptr)
        return;
    const CString& separator = values->getSeparator();
    const CStringArray& full = values->getFullItems();
    for (int32_t i = 0; i < full.count(); ++i) {
        const CString& text = full[i];
        const int32_t at = CValueList::separatorAt(text, separator);
        int32_t id = i;
        if (at >= 0) {
            // With separator ";" the item "Saw;7" at index 2 gives at = 3, id 7 and the text
            // "Saw"; "Saw;x" keeps id 2.
            id = text.substring(at + int32_t(separator.length())).toInt(i);
            texts.add(text.substring(0, uint32_t(at)));
        } else {
            texts.add(text);
        }
        // Recorded under the value list's index, which is the text's position only when texts came
        // in empty.
        itemRecord(list, i).id = id;
    }
}

CError* CDynListValueList::bindValueList(CObject* owner, CTarget<CDynListObject*>& target, const CString& attrName,
                                         const CString& handlerEvent, bool required)
{
    const CString source = owner->getAttrString(attrName);
    CObject* found = source.isEmpty() ? nullptr : owner->findObject(source);
    // An empty or unknown name leaves found null, the cast then gives null too, and the second
    // branch is taken.
    if (auto* valueList = dynamic_cast<CValueList*>(found)) {
        CAttrMap pending;
        // Handed over with the creation, under the attribute name that init ties valueList_ to.
        pending.get("value-list").setText(valueList->getFullName());
        CDynListObject* adapter = nullptr;
        const CString tag = owner->getAttrString("dynlist-value-list-tag");
        if (CError* error = owner->createChild(&adapter, tag, CString(kChildName), false, &pending, nullptr))
            return CError::add(error, ZEL_HERE, owner->getFullName());
        target.set(owner, adapter->getFullName(), handlerEvent, nullptr, CString());
    } else {
        target.set(owner, CString(), handlerEvent, nullptr, attrName);
    }
    target.required = required;
    // An optional source that does not resolve is no error, and the listener below is still set
    // up.
    if (target.resolve() == nullptr && required)
        return CError::add(nullptr, ZEL_HERE, owner->getFullName(),
                           "@zelstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list "
                           "'%2' (in '%3').",
                           attrName, source, owner->getFullName());
    if (!handlerEvent.isEmpty())
        target.listen(CString(kUpdatedEvent), handlerEvent);
    return nullptr;
}

} // namespace zel
