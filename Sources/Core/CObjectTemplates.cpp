// CObject: run-time template holders and their lookup.

#include "Core/CObject.h"
#include "Core/CTemplateRecord.h"

namespace zel {

CObject* CObject::findTemplateHolder(const CString& name) const
{
    for (const CObject* o = this; o != nullptr; o = o->parent_) {
        CObject* const* holder = o->templates_.lookup(name);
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
    templates_[holder->getName()] = holder;
}

void CObject::removeTemplate(const CString& name)
{
    templates_.remove(name);
}

void CObject::setTemplateData(CTemplateRecord* record)
{
    if (record != templateData_)
        delete templateData_;
    templateData_ = record;
}

CError* CObject::readTemplateBody(bool)
{
    // The compiled-data reader reads the template body here; a record
    // without a body has nothing to apply.
    return nullptr;
}

} // namespace zel
