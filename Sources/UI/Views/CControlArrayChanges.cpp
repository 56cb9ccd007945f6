// CControlArray: how the user changes an object's value: an entry chosen in
// a child's popup list, toggling between the default and the last other
// value, and selection by text.

#include "Core/CAttrValue.h"
#include "Core/CStringArray.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CControlArray.h"

#include <cmath>

namespace zel {

namespace {

// Carries out what the user does to an object's value. A popup choice is resolved to an object
// index and an item value, which goes to the array's attribute or through writeChosenValue() into
// the values parameter. Toggling swaps between the default and the value kept in savedValues_, and
// selection by text stores the position of a matching caption in the attribute. Item values count
// from the parameter's minimum, which is added back on writing.
constexpr char kObjectIndex[] = "object-index";
constexpr char kPopupResultEvent[] = "popup-result";
constexpr int32_t kChangesValuesList = 0;
// Two values this close (relative) count as the same.
constexpr double kSameValueTolerance = 2.2204461e-16;

bool sameValue(double a, double b)
{
    // The tolerance grows with the size of the operands. The comparison includes equality so that
    // two zeros, whose tolerance is 0, count as the same.
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kSameValueTolerance;
}

CUIParamValue firstComponent(double value)
{
    CUIParamValue record;
    record.v[0] = value;
    return record;
}

} // namespace

int32_t CControlArray::objectIndexAt(const CString& source)
{
    // Starts at the source itself and climbs, so a view nested in "object2" gives that child's
    // index. It stops at the array, whose own attributes are not consulted.
    for (CObject* object = source.isEmpty() ? nullptr : findObject(source); object != nullptr && object != this;
         object = object->getParent()) {
        if (object->hasAttr(CString(kObjectIndex)))
            return object->getAttrInt(CString(kObjectIndex));
    }
    return 0;
}

int32_t CControlArray::itemValueAt(int32_t index)
{
    CDynListObject* list = valueList_.resolve();
    if (list == nullptr)
        return index;
    CStringArray texts;
    fetchValueCaptions(texts);
    // The reverse of the search in getObjectValue(), from position to item id: with ids 7, 3, 9,
    // index 1 gives 3.
    return index >= 0 && index < texts.count() ? list->getItemId(kChangesValuesList, index) : index;
}

// The caller must have checked that the values parameter exists.
void CControlArray::writeChosenValue(int32_t k, int32_t value, bool combine)
{
    // Adds back the minimum that getObjectValue() subtracts: item value 3 with minimum 2 is
    // written as 5.
    const double newValue = double(value) + double(roundToInt32(valuesParam_->getMinValue(0)));
    if (combine) {
        changeSet_.reset();
        changeSet_.addUIParam(valuesParam_);
    } else {
        valuesParam_->beginEdit(false, -1, nullptr, false);
    }
    valuesParam_->setValue(k, CUIParam::kCurrentGroup, firstComponent(newValue));
    // Other objects that hold the chosen value are set to 0. This happens before the commit or the
    // end of the edit, so it belongs to the same change as the choice.
    if (isUniqueValuesOnly_) {
        for (int32_t j = 0; j < objects_.count(); ++j) {
            if (j != k && sameValue(valuesParam_->getValue(j).v[0], newValue))
                valuesParam_->setValue(j, CUIParam::kCurrentGroup, firstComponent(0.0));
        }
    }
    if (combine)
        changeSet_.commit(CString());
    else
        valuesParam_->endEdit(false);
}

CError* CControlArray::onPopupResult(CAttrMap& args)
{
    CAttrValue* combineValue = args.findValue("combine-changes");
    const bool combine = combineValue != nullptr && combineValue->getBool(false);
    CAttrValue* sourceValue = args.findValue("source");
    const int32_t k = objectIndexAt(sourceValue != nullptr ? sourceValue->getString() : CString::empty());
    // An index that names no object (a stale or faulty message) is ignored.
    if (k < 0 || k >= objects_.count())
        return nullptr;
    CAttrValue* indexValue = args.findValue("index");
    // A missing "index" reads as 0, the first item.
    const int32_t value = itemValueAt(indexValue != nullptr ? indexValue->getInt(0) : 0);

    if (isAttrMode_) {
        if (CError* err = setAttributeInt(CString("object-value"), value))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = updateObjects())
            return CError::add(err, ZEL_HERE, getFullName());
        CDynListObject* list = valueList_.resolve();
        // The arguments are extended before the command runs, so its handler can read the chosen
        // value from them.
        args.get("object-value").setInt(value);
        args.get("object-value-string").setText(list != nullptr ? list->getItemField(kChangesValuesList, value) : CString());
        if (CError* err = runCommand(CString(kPopupResultEvent), &args))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (valuesParam_ != nullptr && !isDisableValuesUpdate_)
        writeChosenValue(k, value, combine);
    if (isCallPopupResult_) {
        if (CError* err = runCommand(CString(kPopupResultEvent), &args))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CControlArray::onToggleDefaultValue(CAttrMap& args)
{
    CAttrValue* indexValue = args.findValue(kObjectIndex);
    const int32_t i = indexValue != nullptr ? indexValue->getInt(0) : 0;
    // Only the objects that exist: an index from a message could otherwise
    // grow the saved values without bound.
    if (valuesParam_ == nullptr || i < 0 || i >= objects_.count())
        return nullptr;
    const double current = valuesParam_->getValue(i).v[0];
    CTreeMap<int32_t, double>& store = savedValues_[element_];
    // Fills the gap up to this object with defaults, so the entries stay contiguous from 0: with 2
    // saved entries and index 4, entries 2, 3 and 4 are added.
    for (int32_t j = int32_t(store.count()); j <= i; ++j)
        store[j] = valuesParam_->getDefaultValue(j, 0);
    const double defaultValue = valuesParam_->getDefaultValue(i, 0);
    double newValue = defaultValue;
    // With default 0 and current value 5, the first toggle saves 5 and writes 0, and the next one
    // writes 5 again. If nothing was saved yet, the entry is the default and the value stays.
    if (sameValue(current, defaultValue)) {
        newValue = store[i];
    } else {
        store[i] = current;
    }
    valuesParam_->setValue(i, CUIParam::kCurrentGroup, firstComponent(newValue));
    return nullptr;
}

CError* CControlArray::onSetObjectValueByString(CAttrMap& args)
{
    CAttrValue* textValue = args.findValue("string");
    const CString text = textValue != nullptr ? textValue->getString() : CString::empty();
    // The text may arrive before a refresh has bound the list. If none resolves even after
    // binding, there is nothing to search and the request is dropped.
    if (valueList_.resolve() == nullptr) {
        if (CError* err = bindObjectValueList())
            return CError::add(err, ZEL_HERE, getFullName());
        if (valueList_.resolve() == nullptr)
            return nullptr;
    }
    CStringArray texts;
    fetchValueCaptions(texts);
    for (int32_t p = 0; p < texts.count(); ++p) {
        // Compares the list's full text, not the shortened caption from captionFor(). The first
        // match wins; without one the attribute keeps its value.
        if (texts[p] == text) {
            if (CError* err = setAttributeInt(CString("object-value"), p))
                return CError::add(err, ZEL_HERE, getFullName());
            break;
        }
    }
    if (CError* err = updateObjects())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
