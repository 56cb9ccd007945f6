/*
 * Keeps a list of texts in two parallel forms, full and shown, and tells listeners when it
 * changes. The first set-up, a changed capacity and the rebuild event all run `updateValues`,
 * which collects the items, caps them, cuts the shown copy and stores both arrays through
 * `takeItems`. `setValues` goes around that path and stores one array for both forms, so the next
 * rebuild that yields other texts replaces what it set.
 */
#include "UI/Params/CValueList.h"

namespace zel {

namespace {

constexpr char kContentTag[] = "content";
constexpr char kBreakTag[] = "ui:textview-br";
constexpr char kParagraphTag[] = "ui:textview-p";
constexpr char kLineBreak[] = "[BR]";

} // namespace

CValueList::CValueList() = default;
CValueList::~CValueList() = default;

CError* CValueList::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    addEmptyValue_ = getAttrBool("add-empty-value");
    addDeclaredItems_ = getAttrBool("is-add-manual-items");
    separator_ = getAttrString("separator-char");
    return nullptr;
}

CError* CValueList::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    // Declared items are read from the children, so the base must have set those up first. A first
    // build that yields items raises "values-changed" before the ready event.
    if (CError* error = updateValues())
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = raiseEvent(CString(kReadyEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::attrMaxCapacity(CAttrValue& value)
{
    const int32_t capacity = value.getInt(0);
    if (capacity == maxCapacity_)
        return nullptr;
    maxCapacity_ = capacity;
    // While the object is still being set up its declared items do not
    // exist yet: the first build, in `initChilds`, uses the stored value.
    if (getStage() < kStagePostInitialised)
        return nullptr;
    if (CError* error = updateValues())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::onUpdateValues()
{
    if (CError* error = updateValues())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::fillValues(CStringArray& items)
{
    // With "is-add-manual-items" `updateValues` has added them already.
    if (!addDeclaredItems_)
        addTextChildren(this, items);
    return nullptr;
}

CError* CValueList::updateValues()
{
    CStringArray shown;
    if (addEmptyValue_)
        shown.add(kEmptyValue);
    if (addDeclaredItems_)
        addTextChildren(this, shown);
    fixedItemCount_ = uint32_t(shown.count());
    if (CError* error = fillValues(shown))
        return CError::add(error, ZEL_HERE, getFullName());
    if (maxCapacity_ > 0) {
        // The fixed items do not use up capacity: with a capacity of 4 and "---" in front, up to 5
        // items stay. The sum is 64 bits wide so that a capacity near the 32-bit maximum cannot
        // overflow.
        const int64_t most = int64_t(maxCapacity_) + fixedItemCount_;
        if (shown.count() > most)
            shown.resize(int32_t(most));
    }
    // The full texts must be copied before the cut. With separator "|", "a|b|20" stays whole here
    // and is shown as "a|b". An item is shortened but not removed, so an index means the same item
    // in both arrays.
    CStringArray full(shown);
    for (CString& text : shown) {
        const int32_t at = separatorAt(text, separator_);
        if (at >= 0)
            text.resize(uint32_t(at), true);
    }
    if (!takeItems(shown, full))
        return nullptr;
    if (CError* error = raiseEvent(CString(kValuesChangedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CValueList::takeItems(CStringArray& shown, CStringArray& full)
{
    // Both forms are compared, since a change behind the separator, such as "Low|20" to "Low|25",
    // leaves the shown text equal.
    if (shown == shown_ && full == getFullItems())
        return false;
    shown_ = std::move(shown);
    full_ = std::move(full);
    fullIsShown_ = false;
    return true;
}

CError* CValueList::setValues(const CStringArray& items)
{
    return setValues(CStringArray(items));
}

CError* CValueList::setValues(CStringArray&& items)
{
    shown_ = std::move(items);
    full_.clear();
    fullIsShown_ = true;
    if (CError* error = raiseEvent(CString(kValuesChangedEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

int32_t CValueList::separatorAt(const CString& text, const CString& separator)
{
    return separator.isEmpty() ? -1 : text.findLast(separator);
}

void CValueList::addTextChildren(const CObject* object, CStringArray& items)
{
    // Text gathers here until a paragraph or the end closes the item: "A", a break and "B" give
    // "A[BR]B". Loose text before a paragraph joins that paragraph's own "content" in one item,
    // while its children start afresh in the recursion. Empty text adds no item.
    CString pending;
    for (CObject* child : object->getChildren()) {
        const CString& tag = child->getTag();
        if (tag == kContentTag) {
            pending.append(child->getAttrString("value"));
        } else if (tag == kBreakTag) {
            pending.append(kLineBreak);
        } else if (tag == kParagraphTag) {
            const CString& content = child->getAttrString("content");
            if (!content.isEmpty())
                pending.append(content);
            if (!pending.isEmpty()) {
                items.add(pending);
                pending.clear();
            }
            addTextChildren(child, items);
        }
    }
    if (!pending.isEmpty())
        items.add(pending);
}

} // namespace zel
