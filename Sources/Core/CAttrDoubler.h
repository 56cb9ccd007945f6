#pragma once
// "core:attr-doubler": forwards its attribute "value" (usually a live binding
// such as "{*/^ is-active}") as text into the attribute named by "attr" of
// every object listed in "target", at each store of "value". One source
// thereby drives attributes of other names on several objects.
//
// The targets are resolved once, at init, and held as plain pointers: the
// product data names only objects that outlive their doubler (its ancestors
// and the palette's colour modifiers).

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zel {

class CAttrDoubler : public CObject {
public:
    CAttrDoubler();
    ~CAttrDoubler() override;

    // Resolves "target" (paths separated by blanks) and takes "attr".
    CError* init() override;
    // Sets the text of "value" on every target, in order; the first error
    // stops it.
    virtual CError* onValue();

    const CArray<CObject*, 8>& getTargets() const { return targets_; }

    static CObject* create() { return new CAttrDoubler(); }
    // Creator-table record: {"core:attr-doubler", &CAttrDoubler::create, &CAttrDoubler::bindClass}
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CAttrDoubler, "value", onValueAttr);
    }

private:
    CError* onValueAttr(CAttrValue&) { return onValue(); }

    CArray<CObject*, 8> targets_;
    // The text of the own attribute "attr" (it follows later text stores of
    // it), or the shared empty string when "attr" was absent at init.
    const CString* attrName_;
};

} // namespace zel
