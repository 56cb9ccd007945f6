// CObject: run-time template holders, their lookup and instantiation.

#include "Core/CDataCursor.h"
#include "Core/CObject.h"
#include "Core/CTemplateRecord.h"

namespace zel {

// The nearest holder wins: this object's own map first, then each ancestor's, and the shared
// object's last. A holder registered lower in the tree therefore hides one of the same name above
// it.
CObject* CObject::findTemplateHolder(const CString& name) const
{
    for (const CObject* o = this; o != nullptr; o = o->parent_) {
        CObject* const* holder = o->templates_.lookup(name);
        // A null entry does not end the search; the walk goes on to the parent.
        if (holder != nullptr && *holder != nullptr)
            return *holder;
    }
    if (CObject* shared = getSharedObject()) {
        CObject* const* holder = shared->templates_.lookup(name);
        if (holder != nullptr)
            return *holder;
    }
    return nullptr;
}

void CObject::registerTemplate(CObject* holder)
{
    // A holder registered later under the same name replaces the earlier one.
    templates_[holder->getName()] = holder;
}

void CObject::removeTemplate(const CString& name)
{
    templates_.remove(name);
}

void CObject::setTemplateData(CTemplateRecord* record)
{
    // This object owns the record. Passing the current one again must not delete it, or
    // templateData_ would point to freed memory.
    if (record != templateData_)
        delete templateData_;
    templateData_ = record;
}

// Applies one half of the template's body: its attributes when attributesPass is true, its
// children otherwise. The caller must have made sure that templateOrigin_ is set.
CError* CObject::readTemplateBody(bool attributesPass)
{
    const CTemplateRecord* record = templateOrigin_->templateData_;
    // a holder made in code has no body to apply
    if (record == nullptr || record->stringTable == nullptr)
        return nullptr;
    const CTemplateBodyRead reading(templateOrigin_);
    // Each call gets a new cursor at the start of the body, so neither pass depends on where the
    // other stopped.
    CDataCursor cursor(record->body, record->bodySize);
    const CReadOptions options{.inPlace = record->inPlace != 0,
                               .skipClassWord = true,
                               .skipAttributes = !attributesPass,
                               .skipChildren = attributesPass};
    if (CError* err = readElement(this, cursor, record->stringTable, options))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CObject::applyTemplateAttributes()
{
    if (templateOrigin_ == nullptr || templateAttrsApplied_ != 0)
        return nullptr;
    // Set before the read, so that neither a nested call nor one after a failure applies the
    // attributes again.
    templateAttrsApplied_ = 1;
    return readTemplateBody(true);
}

bool CObject::findTemplate(const CString& name) const
{
    return findTemplateHolder(name) != nullptr;
}

CError* CObject::createChild(CObject** child, const CString& tag, const CString& name, bool mustExist,
                             CAttrMap* pending, CAttrMap* attributes)
{
    return createChildChecked(child, tag, name, mustExist, pending, attributes, nullptr);
}

// Builds a child in a fixed order: add to the tree, check the class, apply attributes, init,
// postInit, initChilds. The first error skips the remaining steps.
CError* CObject::createChildChecked(CObject** out, const CString& tag, const CString& name, bool mustExist,
                                    CAttrMap* pending, CAttrMap* attributes, bool (*isClass)(CObject*))
{
    *out = nullptr;
    if (mustExist && !findTemplate(tag))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", tag);
    CObject* child = nullptr;
    if (CError* err = addChild(&child, tag, name, true)) {
        // addChild keeps a child whose parent refused it in onChildAdded;
        // like any half-built child it stays in the tree
        return CError::add(err, ZEL_HERE, getFullName());
    }
    // The class is checked before attributes or init touch the child, and a child of the wrong
    // class is destroyed.
    if (child == nullptr || (isClass != nullptr && !isClass(child))) {
        destroy(child);
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child "
                           "tag '%1', child name '%2').",
                           tag, name);
    }
    *out = child;
    // Set ahead of the attributes and init steps, so the pending map is reachable during all of
    // them. From here on an error no longer destroys the child, and the caller's pointer keeps
    // naming it.
    child->pendingAttrs_ = pending;
    CError* err = nullptr;
    if (attributes != nullptr)
        err = child->applyAttributes(*attributes, false);
    if (err == nullptr)
        err = child->init();
    if (err == nullptr)
        err = child->postInit();
    if (err == nullptr)
        err = child->initChilds();
    // the map is the caller's and goes when this call returns
    child->pendingAttrs_ = nullptr;
    // A child that failed on the way returns here and does not get the loaded stage.
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    // complete with its subtree, as an object the loader read: classes that
    // wait for a loaded object (state switches, palettes) start working
    child->stage_ = kStageLoaded;
    return nullptr;
}

} // namespace zel
