#pragma once
// Main thread only. Reading the arguments of the events a text view
// handles: a missing argument, or one that does not convert, reads as the
// default.

#include "Core/CAttrValue.h"

#include <cstdint>

namespace zel::textargs {

inline double readDouble(CAttrMap& args, const char* name, double def = 0.0)
{
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->getDouble(def) : def;
}

inline int32_t readInt(CAttrMap& args, const char* name, int32_t def = 0)
{
    CAttrValue* value = args.findValue(name);
    return value != nullptr ? value->getInt(def) : def;
}

inline bool readBool(CAttrMap& args, const char* name)
{
    CAttrValue* value = args.findValue(name);
    return value != nullptr && value->getBool(false);
}

} // namespace zel::textargs
