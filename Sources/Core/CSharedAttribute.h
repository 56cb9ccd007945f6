#pragma once
// A framework object (tag "core:shared-attribute") that mirrors one text
// record of an application-data store in one of its own attributes. `init`
// reads the stored text (or the default) into that attribute; `setValue`
// stores a new text, and the store then tells every shared attribute of the
// process bound to the same record (in every editor and instance), each of
// which sets its attribute again on its own thread, through its event
// context's bridge. Other objects follow the attribute with live references.
//
// Attributes, read as text by `init`:
//   "storage-type"  "local", "group" or "global" (exactly; case matters)
//   "attribute"     the attribute of this object that receives the text
//   "data-name"     the record name; the object's own name when empty
//   "def-value"     the text shown while the record is absent or empty

#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

namespace zel {

class CSharedAttribute;

// Hears of the record's changes on the writing thread and posts the event
// "update" to its owner's thread.
class CSharedAttributeListener : public CAppDataListener<CSharedAttribute> {
public:
    using CAppDataListener<CSharedAttribute>::CAppDataListener;
    void update(const CUpdateRecord* record) override;
};

class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    // Destroys the texts, then the listener (detaching it if still attached).
    ~CSharedAttribute() override;

    // Chooses the store, reads the names, attaches to the record and reads
    // its value.
    CError* init() override;
    // Detaches from the store, then drops the object's registrations.
    void uninit() override;
    // The handler of "update": reads the record into the attribute.
    virtual CError* onValue();

    // Stores the text in the record with this object as sender; the
    // attribute changes when the store's notification arrives. Never fails.
    CError* setValue(const CString& text);

    CAppData* getStore() const { return store_; }
    const CString& getAttributeName() const { return attributeName_; }
    const CString& getDataName() const { return dataName_; }
    const CString& getDefaultValue() const { return defaultValue_; }

    static CObject* create() { return new CSharedAttribute(); }

private:
    // Fields in record order.
    CSharedAttributeListener listener_;
    CAppData* store_ = nullptr;
    CString attributeName_;
    CString dataName_;
    CString defaultValue_;

public:
    // The class binding: the object's own, then the event "update".
    //
    //   "update" -> onValue
    //
    // Creator-table record:
    //   {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CSharedAttribute, "update", onValue);
    }
};

} // namespace zel
