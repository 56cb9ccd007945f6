#pragma once
// Main thread only (the editor's), like every object of the UI tree.
//
// "ui:value-list-manual": an invisible list of item texts that selectors,
// menus, read-outs, text views, dynamic lists and the group selector find
// by name and follow through "values-changed". Each item has two forms:
// the full text, as built, and the shown text, the full text cut before the
// last occurrence of the separator text ("separator-char"; an empty
// separator cuts nothing). Consumers show the shown texts and read data
// (numbers after the separator) from the full ones.
//
// A build (`updateValues`) puts "---" first with "add-empty-value", then
// the declared items with "is-add-manual-items" (these are the fixed
// items), then what the kind adds (`fillValues`; this class: the declared
// items), at most "max-capacity" of those when it is above 0. A build that
// gives the same texts raises nothing; a failing `fillValues` keeps the
// old items.
//
// Declared items are the children in the text views' paragraph form: a
// "ui:textview-p" per item holding "content" children (attribute "value")
// and "ui:textview-br" line breaks ("[BR]").
//
// Events raised: "value-list-ready" once at the end of `initChilds`,
// "values-changed" whenever the items change. Handled: "update-values"
// (rebuilds).

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

class CValueList : public CObject {
public:
    static constexpr char kTag[] = "ui:value-list-manual";
    static constexpr char kReadyEvent[] = "value-list-ready";
    static constexpr char kValuesChangedEvent[] = "values-changed";
    static constexpr char kUpdateValuesEvent[] = "update-values";
    // The item "add-empty-value" puts first.
    static constexpr char kEmptyValue[] = "---";

    CValueList();
    ~CValueList() override;

    // Reads "add-empty-value", "is-add-manual-items" and "separator-char".
    CError* init() override;
    // The first build, then "value-list-ready".
    CError* initChilds() override;

    // --- virtual operations after those of CObject, in this order
    // Setter of "max-capacity": a changed value rebuilds the list.
    virtual CError* attrMaxCapacity(CAttrValue& value);
    // Handler of "update-values".
    virtual CError* onUpdateValues();
    // Appends the items of the list's kind.
    virtual CError* fillValues(CStringArray& items);

    // Rebuilds both forms; "values-changed" when anything differs.
    CError* updateValues();
    // Replaces the items from outside: full = shown = `items`, uncut, and
    // "values-changed" always. The moving form copies no item (a long
    // list's refresh).
    CError* setValues(const CStringArray& items);
    CError* setValues(CStringArray&& items);
    // Appends the item texts that `object`'s children declare; the list is
    // not cleared first.
    static void addTextChildren(const CObject* object, CStringArray& items);
    // Where the last `separator` in `text` begins, or -1 (always for an
    // empty separator).
    static int32_t separatorAt(const CString& text, const CString& separator);

    // --- read access for consumers
    int32_t getCount() const { return shown_.count(); }
    const CString& getShownItem(int32_t i) const { return shown_[i]; }
    const CString& getFullItem(int32_t i) const { return getFullItems()[i]; }
    const CStringArray& getShownItems() const { return shown_; }
    const CStringArray& getFullItems() const { return fullIsShown_ ? shown_ : full_; }
    const CString& getSeparator() const { return separator_; }
    uint32_t getFixedItemCount() const { return fixedItemCount_; }

    static CObject* create() { return new CValueList(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CValueList, "max-capacity", attrMaxCapacity);
        ZEL_BIND_EVENT(info, CValueList, kUpdateValuesEvent, onUpdateValues);
    }

private:
    // Takes the built forms when they differ from the current ones; whether
    // they did.
    bool takeItems(CStringArray& shown, CStringArray& full);

    // Fields in record order.
    uint32_t fixedItemCount_ = 0;
    bool addEmptyValue_ = false;
    bool addDeclaredItems_ = false;
    int32_t maxCapacity_ = 0;
    CString separator_;
    CStringArray shown_;
    CStringArray full_;
    // Items set from outside: one array serves as both forms.
    bool fullIsShown_ = false;
};

} // namespace zel
