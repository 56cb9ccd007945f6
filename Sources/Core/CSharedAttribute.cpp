/*
 * Keeps one attribute of an object equal to a text record in a store shared by name. Data goes out
 * through setValue, which writes only the record. It comes back through the listener, whose posted
 * event leads to onValue and a fresh read of the record. init has to succeed before either path
 * has a store and names to work with.
 */
#include "Core/CSharedAttribute.h"

namespace zel {

void CSharedAttributeListener::update(const CUpdateRecord*)
{
    CSharedAttribute* owner = getOwner();
    if (owner == nullptr)
        return;
    // The record is not passed along: args stays empty and onValue reads the store again, so it
    // sees the text current when the event is handled.
    CAttrMap args;
    owner->postBridgedEvent(owner->getFullName(), CString("update"), args);
}

CSharedAttribute::CSharedAttribute() : listener_(this)
{
}

CSharedAttribute::~CSharedAttribute() = default;

CError* CSharedAttribute::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());

    const CString& type = getAttrString(CString("storage-type"));
    bool known = false;
    CAppData* store = CAppData::forStorageType(type, &known);
    // An unknown type name and a known type whose store is absent give separate errors, hence the
    // flag beside the pointer.
    if (!known)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                           type);
    if (store == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CSharedAttribute_init_NoStore The \"%1\" application data is not available.", type);
    store_ = store;

    attributeName_ = getAttrString(CString("attribute"));
    if (attributeName_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    dataName_ = getAttrString(CString("data-name"));
    if (dataName_.isEmpty())
        dataName_ = getName();
    defaultValue_ = getAttrString(CString("def-value"));

    // Attached before the first read, so a write falling between the two steps is still announced.
    CAppData::addListener(&listener_, store_, dataName_);
    if (CError* err = onValue())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CSharedAttribute::uninit()
{
    // A null source detaches the listener.
    CUpdateNotifier::addListener(&listener_, nullptr, 0);
    CObject::uninit();
}

CError* CSharedAttribute::onValue()
{
    const CString text = CAppData::readString(store_, dataName_, defaultValue_);
    if (CError* err = setAttribute(attributeName_, text, true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSharedAttribute::setValue(const CString& text)
{
    CAppData::writeString(store_, dataName_, text, this);
    return nullptr;
}

} // namespace zel
