#pragma once
// Class information of one registered tag: the class's attribute setters by
// attribute name and its event handlers by event name. A class binding fills
// it: it runs its base class's binding first, then enters its own names, so a
// name the class declares again replaces the base's entry for its own tags.

#include "Core/CAttrValue.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CObject;

using CEventHandler = CError* (*)(CObject* object);
using CEventHandlerArgs = CError* (*)(CObject* object, CAttrMap& args);

// One event of a class: exactly one of the two handlers is set; withArgs is 1
// when it is the one taking an argument set.
struct CEventEntry {
    CEventHandler handler = nullptr;
    CEventHandlerArgs handlerArgs = nullptr;
    uint32_t withArgs = 0;
};

using CAttrTable = CTreeMap<CString, CAttrSetter>;
using CEventTable = CTreeMap<CString, CEventEntry>;

// Compiled once, in CClassInfo.cpp.
extern template class CTreeMap<CString, CAttrSetter>;
extern template class CTreeMap<CString, CEventEntry>;

class CClassInfo : public CZelMemAllocator {
public:
    CAttrTable attrs;
    CEventTable events;

    // The entry of the name, inserted (null) when absent; the caller writes
    // the setter into it.
    static CAttrSetter& findOrAddAttr(CAttrTable& table, const CString& name)
    {
        return table.findOrInsert(name)->value;
    }
    // The entry of the name, inserted empty when absent; the caller writes
    // the handlers and the flag.
    static CEventEntry& findOrAddEvent(CEventTable& table, const CString& name)
    {
        return table.findOrInsert(name)->value;
    }

    static void setEvent(CEventTable& table, const CString& name, CEventHandler h)
    {
        CEventEntry& e = findOrAddEvent(table, name);
        e.handler = h;
        e.handlerArgs = nullptr;
        e.withArgs = 0;
    }
    static void setEvent(CEventTable& table, const CString& name, CEventHandlerArgs h)
    {
        CEventEntry& e = findOrAddEvent(table, name);
        e.handler = nullptr;
        e.handlerArgs = h;
        e.withArgs = 1;
    }
};

} // namespace zel

// Thunks of a class binding. Each calls one virtual operation of the class
// (so an override in a derived class is reached through the same thunk) and
// adds one location line, the line where the binding is written, to an error
// it returns. A class's binding is written in its own source file (or, when
// it is short, in its header), so that this line names the class's source;
// a long binding belongs in the source file, compiled once there.
//
//   static void bindClass(zel::CClassInfo& info)
//   {
//       zel::CObject::bindClass(info);
//       ZEL_BIND_ATTR(info, CKnob, "value", setValueAttr);     // CError* setValueAttr(CAttrValue&)
//       ZEL_BIND_EVENT(info, CKnob, "reset", onReset);          // CError* onReset()
//       ZEL_BIND_EVENT_ARGS(info, CKnob, "update", onUpdate);   // CError* onUpdate(CAttrMap&)
//   }
#define ZEL_BIND_ATTR(info, Class, name, method)                                                                       \
    (::zel::CClassInfo::findOrAddAttr((info).attrs, name) = [](::zel::CObject* o,                                      \
                                                               ::zel::CAttrValue& v) -> ::zel::CError* {               \
        ::zel::CError* e = static_cast<Class*>(o)->method(v);                                                          \
        return e ? ::zel::CError::add(e, ZEL_HERE) : nullptr;                                                          \
    })

#define ZEL_BIND_EVENT(info, Class, name, method)                                                                      \
    ::zel::CClassInfo::setEvent((info).events, name, [](::zel::CObject* o) -> ::zel::CError* {                         \
        ::zel::CError* e = static_cast<Class*>(o)->method();                                                           \
        return e ? ::zel::CError::add(e, ZEL_HERE) : nullptr;                                                          \
    })

#define ZEL_BIND_EVENT_ARGS(info, Class, name, method)                                                                 \
    ::zel::CClassInfo::setEvent((info).events, name, [](::zel::CObject* o, ::zel::CAttrMap& a) -> ::zel::CError* {     \
        ::zel::CError* e = static_cast<Class*>(o)->method(a);                                                          \
        return e ? ::zel::CError::add(e, ZEL_HERE) : nullptr;                                                          \
    })
